// The installer finds the packet in its own file on Windows: a packed copy of
// the built installer maps itself and reports entry 0 in its log. A damaged
// packet leaves the run without installconfig.ini, even when an earlier run
// left its install_res behind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pack/packet_writer.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "support/offline.h"
#include "support/process.h"
#include "support/scratch.h"

namespace app {
namespace {

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadLog() {
  std::string log;
  platform::ReadWholeFile(platform::TempFolder() + u"zent.log", log);
  return log;
}

TEST(PacketStartupWin, PackedInstallerReadsItsOwnPacket) {
  testsupport::Scratch scratch;
  const std::string exe = ReadHost(testsupport::BuiltProgram("zentrel"));
  const std::string archive = ReadHost(testsupport::FixturePath("packet/install_res.7z"));
  std::string packed;
  ASSERT_EQ(PackImage(exe, {archive}, false, packed).error, "");

  struct Case {
    const char16_t* name;
    bool damaged;
    const char* expected;
  };
  std::u16string working_folder;
  for (const Case& c : {Case{u"good.exe", false, "GetPacketData return:1"},
                        Case{u"bad.exe", true, "GetPacketData return:0"}}) {
    SCOPED_TRACE(c.expected);
    std::string image = packed;
    if (c.damaged) image[image.size() - 40] ^= 0x01;  // inside the archive
    const std::u16string path = scratch.WriteFile(c.name, image);
    // Before the damaged run, an earlier run's install_res with another
    // channel's installconfig.ini waits in the working folder.
    const std::u16string leftover = working_folder + u"install_res";
    if (c.damaged) {
      ASSERT_FALSE(working_folder.empty());
      ASSERT_TRUE(platform::MakeDirectories(leftover));
      ASSERT_EQ(platform::WriteWholeFile(leftover + u"\\installconfig.ini",
                                         "[install]\r\nid=_55_f66_k7_ch0\r\nsource=4\r\n"),
                0);
    }
    const size_t before = ReadLog().size();
    testsupport::InstallerOffline offline;
    EXPECT_EQ(testsupport::RunProgram(std::string(path.begin(), path.end()),
                                      {"-cid:1", "-tid:2", "-kid:3"}),
              0);
    const std::string log = ReadLog().substr(before);
    EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    // A good packet is unpacked from memory into the working folder.
    EXPECT_EQ(log.find("Extract return:1") != std::string::npos, !c.damaged) << log;
    EXPECT_NE(log.find("MainRun end"), std::string::npos) << log;
    if (!c.damaged) {
      const size_t at = log.find("WorkingFolder ");
      ASSERT_NE(at, std::string::npos) << log;
      const size_t end = log.find('\r', at);
      working_folder = platform::FromAnsi(log.substr(at + 14, end - at - 14));
    } else {
      // The leftover is neither read nor left behind.
      EXPECT_NE(log.find("Leftover install_res removed:1"), std::string::npos) << log;
      EXPECT_NE(log.find("Channel cid=1 tid=2 kid=3 scene=0 sd=0 source=0 config=0"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("UI resources: built-in"), std::string::npos) << log;
      EXPECT_FALSE(platform::DirectoryExists(leftover));
    }
  }
}

}  // namespace
}  // namespace app
