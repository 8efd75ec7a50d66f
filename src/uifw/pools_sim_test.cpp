// The pools on simulated machines: the font face from the machine's font
// list, and tables merged from the executable and a resource folder.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"
#include "uifw/pools.h"
#include "uifw/resource_locator.h"

namespace uifw {
namespace {

TEST(FontPoolSim, FaceFromTheMachinesFontList) {
  const struct {
    std::vector<std::u16string> values;
    bool dword;  // the values are numbers, not strings
    std::u16string face;
  } cases[] = {
      {{u"微软雅黑 (TrueType)", u"SimSun & NSimSun (TrueType)"}, false, u"微软雅黑"},
      {{u"Microsoft YaHei (TrueType)"}, false, u"Microsoft YaHei"},
      {{u"Microsoft YaHei (TrueType) & Microsoft YaHei UI (TrueType)"}, false, u"Microsoft YaHei"},
      {{u"SimSun & NSimSun (TrueType)", u"Microsoft YaHei & Microsoft YaHei UI (TrueType)"},
       false,
       u"Microsoft YaHei"},
      {{u"宋体 & 新宋体 (TrueType)", u"SimSun & NSimSun (TrueType)"}, false, u"宋体"},
      {{u"SimSun & NSimSun (TrueType)"}, false, u"SimSun"},
      {{u"Arial (TrueType)"}, false, u"宋体"},
      {{}, false, u"宋体"},
      {{u"微软雅黑 (TrueType)"}, true, u"宋体"},
  };
  for (const auto& c : cases) {
    testsupport::sim::TestMachine machine;
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine,
                         u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"),
              0);
    for (const auto& v : c.values)
      ASSERT_EQ(key.SetValue(v, c.dword ? platform::RegValue::Dword(1)
                                        : platform::RegValue::Sz(u"file.ttc")),
                0);
    ResetFontPool();
    EXPECT_EQ(FontFace(), c.face) << c.values.size();
    const bool yahei = c.face == u"微软雅黑" || c.face == u"Microsoft YaHei";
    EXPECT_EQ(FaceIsYaHei(), yahei);
    EXPECT_EQ(FontForCode(0x0400, false).quality, yahei ? 5 : 4);
    EXPECT_EQ(FontForCode(0x0400, false).face, c.face);
  }
  ResetFontPool();
}

// The executable (tests/fixtures/pe/res_named.rc) holds string table 10002
// with entry 1; a folder table adds to it without replacing that entry.
TEST(ResourcePoolsSim, ExecutableTableWinsEntryByEntryOverTheFolder) {
  Json::Value image;
  image["path"] = "C:\\Users\\test\\Downloads\\setup.exe";
  image["host"] = testsupport::FixturePath("pe/res_named.exe");
  testsupport::sim::TestMachine machine(testsupport::sim::MachineBuilder().Set("image", image));
  ASSERT_TRUE(platform::MakeDirectories(u"C:\\merge_res"));
  ASSERT_EQ(platform::WriteWholeFile(
                u"C:\\merge_res\\10002.xml",
                "<string><s id=\"1\">from the folder</s><s id=\"2\">folder only</s></string>"),
            0);
  ASSERT_EQ(platform::WriteWholeFile(u"C:\\merge_res\\10003.xml", "<string><s id=\"1\">"), 0);
  AddResourceFolder(u"C:\\merge_res");

  ASSERT_TRUE(LoadStringList(10002));
  EXPECT_EQ(FindString(1), u"built-in");
  EXPECT_EQ(FindString(2), u"folder only");
  // The only source does not parse: a failure, and the pool is empty.
  EXPECT_FALSE(LoadStringList(10003));
  EXPECT_FALSE(HasString(1));
  EXPECT_FALSE(HasString(2));
}

}  // namespace
}  // namespace uifw
