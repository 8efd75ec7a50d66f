#include "app/install_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/scratch.h"

namespace app {
namespace {

std::string ShippedIni() {
  std::ifstream in(testsupport::FixturePath("packet/installconfig.ini"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The packet's file as shipped: BOM, CR LF, mixed-case names, Chinese text.
TEST(InstallConfig, ReadsTheShippedFile) {
  testsupport::Scratch scratch;
  const std::string bytes = ShippedIni();
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  for (const std::string& file : {bytes, bytes.substr(3)}) {  // with and without the BOM
    InstallConfig config;
    ASSERT_TRUE(config.Load(scratch.WriteFile(u"installconfig.ini", file)));
    EXPECT_TRUE(config.loaded());
    EXPECT_EQ(config.GetString(u"install", u"ID"), u"_233_f716_k0001_ch0");
    EXPECT_EQ(config.GetString(u"INSTALL", u"id"), u"_233_f716_k0001_ch0");
    EXPECT_EQ(config.GetString(u"install", u"RecommendPopChickText"), u"立即体验");
    EXPECT_EQ(config.GetString(u"InstBySoftMgr", u"PARAM"), u"-install:%SOFTID% -src:132");
    EXPECT_EQ(config.GetString(u"instbysoftmgr", u"path"), u"%VOREL%\\ostshop.exe");
    EXPECT_EQ(config.GetInstallInt(u"autoclose", 0), 1);
    EXPECT_EQ(config.GetInstallInt(u"SOURCE", 7), 0);
    EXPECT_EQ(config.GetInstallInt(u"delaytime", 9), 2);
    // An absent number gives its default; an empty one ("softid=") reads as
    // 0, as the INI reader's own GetInstallInt reads it. An empty text gives
    // the text default.
    EXPECT_EQ(config.GetInstallInt(u"missing", 2), 2);
    EXPECT_EQ(config.GetInstallInt(u"softid", 2), 0);
    EXPECT_EQ(config.GetString(u"install", u"softid", u"none"), u"none");
    EXPECT_EQ(config.GetString(u"nosection", u"id"), u"");
    EXPECT_EQ(config.SoftId(), u"");
  }
}

TEST(InstallConfig, IntegersAndSoftId) {
  testsupport::Scratch scratch;
  InstallConfig config;
  ASSERT_TRUE(config.Load(scratch.WriteFile(
      u"c.ini",
      "[install]\r\nsoftid=1234\r\na=-5\r\nb=12abc\r\nc=99999999999\r\nd=x\r\nn=+8\r\n"
      "delaytime=\r\nimagecounts=  \r\n[other]\r\nother=4\r\n")));
  const struct {
    std::u16string_view key;
    int expected;
  } cases[] = {{u"a", -5},        {u"b", 12},          {u"c", 2147483647}, {u"d", 0}, {u"N", 8},
               {u"delaytime", 0}, {u"imagecounts", 0}, {u"other", 3}};  // [other] is not [install]
  for (const auto& c : cases) {
    EXPECT_EQ(config.GetInstallInt(c.key, 3), c.expected)
        << std::string(c.key.begin(), c.key.end());
  }

  EXPECT_EQ(config.SoftId(), u"1234");
  config.SetSoftId(u"555");  // the file name's soft id wins
  EXPECT_EQ(config.SoftId(), u"555");
  EXPECT_EQ(config.GetString(u"install", u"softid"), u"1234");
}

TEST(InstallConfig, MissingFileLeavesDefaults) {
  testsupport::Scratch scratch;
  InstallConfig config;
  ASSERT_TRUE(config.Load(scratch.WriteFile(u"c.ini", "[install]\r\nsource=3\r\n")));
  EXPECT_EQ(config.GetInstallInt(u"source", 0), 3);
  // A later load of a missing file forgets the earlier content.
  EXPECT_FALSE(config.Load(scratch.Path(u"install_res\\installconfig.ini")));
  EXPECT_FALSE(config.loaded());
  EXPECT_EQ(config.GetInstallInt(u"source", 0), 0);
  EXPECT_EQ(config.GetInstallInt(u"delaytime", 2), 2);
  EXPECT_EQ(config.SoftId(), u"");
}

}  // namespace
}  // namespace app
