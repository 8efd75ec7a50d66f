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
    EXPECT_EQ(config.GetInt(u"install", u"autoclose", 0), 1);
    EXPECT_EQ(config.GetInt(u"install", u"source", 7), 0);
    EXPECT_EQ(config.GetInt(u"install", u"delaytime", 9), 2);
    // Absent or empty keys give their defaults.
    EXPECT_EQ(config.GetInt(u"install", u"missing", 2), 2);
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
      "[install]\r\nsoftid=1234\r\na=-5\r\nb=12abc\r\nc=99999999999\r\nd=x\r\n[other]\r\nn=+8\r\n")));
  const struct {
    std::u16string_view section, key;
    int expected;
  } cases[] = {{u"install", u"a", -5},          {u"install", u"b", 12},
               {u"install", u"c", 2147483647}, {u"install", u"d", 0},
               {u"other", u"N", 8}};
  for (const auto& c : cases) EXPECT_EQ(config.GetInt(c.section, c.key, 3), c.expected);

  EXPECT_EQ(config.SoftId(), u"1234");
  config.SetSoftId(u"555");  // the file name's soft id wins
  EXPECT_EQ(config.SoftId(), u"555");
  EXPECT_EQ(config.GetString(u"install", u"softid"), u"1234");
}

TEST(InstallConfig, MissingFileLeavesDefaults) {
  testsupport::Scratch scratch;
  InstallConfig config;
  ASSERT_TRUE(config.Load(scratch.WriteFile(u"c.ini", "[install]\r\nsource=3\r\n")));
  EXPECT_EQ(config.GetInt(u"install", u"source", 0), 3);
  // A later load of a missing file forgets the earlier content.
  EXPECT_FALSE(config.Load(scratch.Path(u"install_res\\installconfig.ini")));
  EXPECT_FALSE(config.loaded());
  EXPECT_EQ(config.GetInt(u"install", u"source", 0), 0);
  EXPECT_EQ(config.GetInt(u"install", u"delaytime", 2), 2);
  EXPECT_EQ(config.SoftId(), u"");
}

}  // namespace
}  // namespace app
