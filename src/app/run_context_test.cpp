#include "app/run_context.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/text.h"

namespace app {

// Found by argument lookup, so failures print the fields instead of bytes.
void PrintTo(const ChannelIdentity& id, std::ostream* os) {
  *os << "{cid " << id.companyId << ", tid " << id.trynoId << ", kid " << id.kid << ", scene "
      << id.scene << ", sd " << id.sysDoctorId << "}";
}

namespace {

// Marks fields that a failed parse must leave alone.
constexpr ChannelIdentity kUntouched{-1, -2, -3, -4, -5};

TEST(ParseChannelStringTest, Cases) {
  struct Case {
    std::u16string text;
    bool ok;
    ChannelIdentity expected;  // kUntouched when the parse fails
  };
  const Case cases[] = {
      {u"_233_f716_k0001_ch0", true, {233, 716, 1, 0, 0}},
      {u"setup_233_f716_k0001_ch0", true, {233, 716, 1, 0, 0}},
      {u"_12_f34_k", true, {12, 34, 0, 0, 0}},
      // The first '_' precedes "b", so the company reads from there.
      {u"a_b_233_f716_k1", true, {0, 716, 1, 0, 0}},
      {u"_233_f716_sd88_k5_ch2", true, {233, 716, 5, 2, 88}},
      {u"_233_f716_k5_sd-9", true, {233, 716, 5, 0, -9}},
      {u"_233_f716_k99999999999", true, {233, 716, 2147483647, 0, 0}},
      // An end marker ahead of its start marker leaves nothing to read.
      {u"x_ch2_233_f716_k5", true, {0, 716, 0, 2, 0}},
      {u"_f716_k1", true, {0, 716, 1, 0, 0}},
      // Markers are case-sensitive; a required one missing fails the parse.
      {u"_233_f716", false, kUntouched},
      {u"_233_F716_K1", false, kUntouched},
      {u"_233_k1", false, kUntouched},
      {u"233f716k1", false, kUntouched},
      {u"", false, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(c.text));
    ChannelIdentity id = kUntouched;
    EXPECT_EQ(ParseChannelString(c.text, id), c.ok);
    EXPECT_EQ(id, c.expected);
  }
}

TEST(ParseCommandLineTest, SwitchesAndOwnFileName) {
  struct Case {
    std::u16string commandLine;
    std::u16string modulePath;
    ChannelIdentity expected;
    bool channelGiven;
    bool silent;
  };
  const std::u16string dir = u"C:\\Users\\a_b\\Downloads_k9\\";
  const Case cases[] = {
      // A switch without a value is "1": kid 1, and the channel is complete.
      {u"-cid:233 /tid=716 --KID 5", dir + u"setup_1_f2_k3.exe", {233, 716, 1, 0, 0}, true, false},
      {u"-cid:233 -tid:716 -kid:4 /scene:2 -SysDoctorId=8",
       dir + u"setup.exe",
       {233, 716, 4, 2, 8},
       true,
       false},
      // Incomplete switches: the file name's channel overwrites every field.
      {u"-cid:233 -tid:716 -scene:3 -sysdoctorid:7",
       dir + u"setup_5_f6_k7.exe",
       {5, 6, 7, 0, 0},
       true,
       false},
      // ... and when the name holds none, the switches stay as given.
      {u"-cid:233 -tid:716", dir + u"setup.exe", {233, 716, 0, 0, 0}, false, false},
      {u"-cid:233 -tid:716 -kid:0", dir + u"setup_x.exe", {233, 716, 0, 0, 0}, false, false},
      {u"", dir + u"setup_233_f716_k0001_ch0.exe", {233, 716, 1, 0, 0}, true, false},
      // The name ends at the first ".exe" after the last '\'; letter case matters.
      {u"", dir + u"setup_233_f716_k1.exe.part_ch4", {233, 716, 1, 0, 0}, true, false},
      {u"", dir + u"setup_233_f716_k1.EXE", {}, false, false},
      {u"", dir + u"setup_233_f716_k1", {}, false, false},
      {u"", u"setup_233_f716_k1.exe", {233, 716, 1, 0, 0}, true, false},
      {u"", dir + u".exe", {}, false, false},
      // "silent" counts as any part but the first, in any case.
      {u"", dir + u"setup_silent.exe", {}, false, true},
      {u"", dir + u"silent_setup.exe", {}, false, false},
      {u"", dir + u"silent.exe", {}, false, false},
      {u"", dir + u"setup_x_Silent_y.exe", {}, false, true},
      {u"", dir + u"setup_silentx.exe", {}, false, false},
      {u"", dir + u"Setup_SILENT_233_f716_k1.exe", {0, 716, 1, 0, 0}, true, true},
      {u"/SILENT:0", dir + u"setup.exe", {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(c.commandLine + u" | " + c.modulePath));
    const CommandLineResult r = ParseCommandLine(c.commandLine, c.modulePath);
    EXPECT_EQ(r.identity, c.expected);
    EXPECT_EQ(r.channelGiven, c.channelGiven);
    EXPECT_EQ(r.silent, c.silent);
  }
}

TEST(ParseCommandLineTest, ApplyStoresChannelAndSilent) {
  RunContext context;
  EXPECT_TRUE(ApplyCommandLine(u"-scene:2", u"C:\\d\\x_233_f716_k1_ch3_silent.exe", context));
  EXPECT_EQ(context.channel, (ChannelIdentity{233, 716, 1, 3, 0}));
  EXPECT_TRUE(context.silent);

  EXPECT_FALSE(ApplyCommandLine(u"-scene:2", u"C:\\d\\setup.exe", context));
  EXPECT_EQ(context.channel, (ChannelIdentity{0, 0, 0, 2, 0}));
  EXPECT_TRUE(context.silent);  // once raised, it stays
}

TEST(SoftIdFromFileNameTest, Cases) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\d\\x_sm70005922e.exe", u"70005922"},
      {u"C:\\d\\x_sm70005922e_233_f716_k1.exe", u"70005922"},
      {u"x_sm12e", u"12"},
      // The extension goes first, so its 'e' does not count.
      {u"C:\\d\\x_sm70005922.exe", u""},
      {u"C:\\d\\x_sm7000a5922e.exe", u""},
      {u"C:\\d\\x_smabce.exe", u""},
      {u"C:\\d\\x_sme.exe", u""},
      {u"C:\\d\\x_SM12e.exe", u""},
      {u"C:\\d\\setup.exe", u""},
      // Only the file name is looked at, not the folders above it.
      {u"C:\\a_sm12e.x\\setup", u""},
      {u"C:\\a_sm12e\\setup.exe", u""},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(path));
    EXPECT_EQ(SoftIdFromFileName(path), expected);
  }
}

TEST(RunContextTest, OneContextPerProcess) {
  RunContext& context = TheRunContext();
  EXPECT_EQ(&context, &TheRunContext());
  EXPECT_FALSE(context.recommendAccepted.load());
  EXPECT_FALSE(context.speedWindowShown.load());
}

}  // namespace
}  // namespace app
