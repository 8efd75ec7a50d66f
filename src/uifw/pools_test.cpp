// The resource pools: table documents, merging, strings, fonts and DPI.
#include "uifw/pools.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/scratch.h"
#include "uifw/log.h"
#include "uifw/resource_locator.h"

namespace uifw {
namespace {

std::vector<std::string> g_log;
void Capture(const std::string& line) { g_log.push_back(line); }

TEST(StylePool, EarliestDocumentWinsPerClassAndReloadEmpties) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  ClearStylePool();
  ASSERT_TRUE(LoadStyleDocument(R"(<style>
      <class name="title" crtext="FF0000" font="0400"/>
      <class name="title" crtext="00FF00"/>
      <class name="exe_only" margin="3"/>
    </style>)"));
  ASSERT_TRUE(LoadStyleDocument(R"(<style>
      <class name="title" crtext="0000FF"/>
      <class name="folder_only" cursor="hand"/>
    </style>)"));
  EXPECT_EQ(FindStyle("title").crtext, 0x0000FFu);  // the first definition stands
  EXPECT_EQ(FindStyle("title").font, 0x0400);
  EXPECT_EQ(FindStyle("exe_only").xMargin, 3);
  EXPECT_EQ(FindStyle("folder_only").cursor, Cursor::kHand);
  EXPECT_TRUE(HasStyle("folder_only"));
  // Unknown names get the default style.
  EXPECT_FALSE(HasStyle("nope"));
  EXPECT_EQ(FindStyle("nope").name, "");
  EXPECT_EQ(FindStyle("nope").textmode, 0x28u);

  ClearStylePool();
  EXPECT_FALSE(HasStyle("title"));
  EXPECT_EQ(FindStyle("title").linespacing, 20);
}

TEST(ResourcePools, DocumentsThatDoNotParseOrHaveAnotherRootLoadNothing) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  ClearStylePool();
  ClearSkinPool();
  ClearStringPool();
  EXPECT_FALSE(LoadStyleDocument("<style><class name=\"a\"></style>"));
  EXPECT_FALSE(LoadStyleDocument("<skins/>"));
  EXPECT_FALSE(LoadSkinDocument("<style/>"));
  EXPECT_FALSE(LoadStringDocument(""));
  EXPECT_FALSE(HasStyle("a"));
}

TEST(ResourcePools, StrictChecksNameWhatTheTablesDoNotKnow) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  ClearStylePool();
  ClearSkinPool();
  ClearStringPool();
  std::string unknown;
  ASSERT_TRUE(LoadStyleDocument(
      R"(<style><class name="a" bogus="1" cursor="pointer" crtext="FFFFFF"/><klass name="b"/></style>)",
      &unknown));
  EXPECT_NE(unknown.find("bogus"), std::string::npos);
  EXPECT_NE(unknown.find("cursor=\"pointer\""), std::string::npos);
  EXPECT_NE(unknown.find("klass"), std::string::npos);
  EXPECT_EQ(unknown.find("crtext"), std::string::npos);
  EXPECT_EQ(FindStyle("a").cursor, Cursor::kArrow);

  unknown.clear();
  ASSERT_TRUE(LoadSkinDocument(
      R"(<skins><png name="p" src="3" subwidth="32" shine="1"/><svg name="s"/>
         <jpg name="j" src="4" margin_top="2"/><gradation name="g" direction="diagonal"/></skins>)",
      &unknown));
  EXPECT_NE(unknown.find("shine"), std::string::npos);
  EXPECT_NE(unknown.find("svg"), std::string::npos);
  EXPECT_NE(unknown.find("margin_top"), std::string::npos);  // jpg reads two margins only
  EXPECT_NE(unknown.find("diagonal"), std::string::npos);
  EXPECT_EQ(unknown.find("subwidth"), std::string::npos);
  EXPECT_NE(FindSkin("p"), nullptr);
  EXPECT_EQ(FindSkin("s"), nullptr);  // a tag the list does not know is skipped

  unknown.clear();
  ASSERT_TRUE(
      LoadStringDocument(R"(<string><s id="1" lang="en">a</s><t id="2">b</t></string>)", &unknown));
  EXPECT_NE(unknown.find("lang"), std::string::npos);
  EXPECT_NE(unknown.find("tag t"), std::string::npos);
}

TEST(StringPool, CdataRawFirstIdWinsMissingIsEmptyAndLogged) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  ClearStringPool();
  ASSERT_TRUE(LoadStringDocument(
      "<string>\n"
      "  <s id=\"0\">微软雅黑</s>\n"
      "  <s id=\"100\">正在为您安装 %s</s>\n"
      "  <s id=\"101\"><![CDATA[<p>\n    <t c=\"FF0000\">&amp;</t>\n</p>]]></s>\n"
      "  <s id=\"100\">second</s>\n"
      "  <s>no id</s>\n"
      "  <s id=\"x\">bad id</s>\n"
      "</string>"));
  EXPECT_EQ(FindString(0), u"微软雅黑");
  EXPECT_EQ(FindString(100), u"正在为您安装 %s");
  EXPECT_EQ(FindString(101), u"<p>\n    <t c=\"FF0000\">&amp;</t>\n</p>");
  g_log.clear();
  SetLogSink(Capture);
  EXPECT_EQ(FindString(102), u"");
  SetLogSink(nullptr);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_NE(g_log[0].find("102"), std::string::npos);
  EXPECT_FALSE(HasString(102));
}

// Tables from a folder through the process-wide locator (ids no built-in
// table uses).
TEST(ResourcePools, ListsFromAFolderAndSourcesThatDoNotParse) {
  testsupport::Scratch scratch;
  ASSERT_TRUE(platform::MakeDirectories(scratch.Path(u"res")));
  scratch.WriteFile(u"res\\7101.xml", "<style><class name=\"from_folder\" margin=\"4\"/></style>");
  scratch.WriteFile(u"res\\7102.xml", "<style><class name=\"broken\"");
  scratch.WriteFile(u"res\\7103.xml", "");
  AddResourceFolder(scratch.Path(u"res"));

  ASSERT_TRUE(LoadStyleList(7101));
  EXPECT_EQ(FindStyle("from_folder").xMargin, 4);
  // A reload empties the pool first; a source that does not parse is skipped
  // and, alone, is a failure.
  EXPECT_FALSE(LoadStyleList(7102));
  EXPECT_FALSE(HasStyle("from_folder"));
  EXPECT_FALSE(LoadStyleList(7103));  // an empty file is no source
  EXPECT_FALSE(LoadSkinList(7104));   // nothing at all
  EXPECT_EQ(FindStyle("").textmode, 0x28u);
}

TEST(FontPool, CodesMakeFonts) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetDpiService(nullptr);
  ResetFontPool();
  const int quality = FaceIsYaHei() ? 5 : 4;
  const struct {
    uint16_t code;
    int height, weight;
    bool italic, underline;
  } cases[] = {
      {0x0000, -12, 400, false, false}, {0x0400, -16, 400, false, false},
      {0x0200, -14, 400, false, false}, {0x0004, -12, 700, false, false},
      {0x0C04, -24, 700, false, false}, {0xE400, 16, 400, false, false},
      {0x0003, -12, 400, true, true},   {0xFF01, -11, 400, true, false},
  };
  for (const auto& c : cases) {
    const platform::FontSpec& f = FontForCode(c.code, false);
    EXPECT_EQ(f.height, c.height) << c.code;
    EXPECT_EQ(f.weight, c.weight) << c.code;
    EXPECT_EQ(f.italic, c.italic) << c.code;
    EXPECT_EQ(f.underline, c.underline) << c.code;
    EXPECT_EQ(f.quality, quality) << c.code;
    EXPECT_EQ(f.face, FontFace());
  }
  // Cached: the same object for the same code, whatever was made since.
  const platform::FontSpec* first = &FontForCode(0x0400, false);
  for (uint16_t code = 1; code < 64; ++code) FontForCode(code, true);
  EXPECT_EQ(&FontForCode(0x0400, false), first);

  SetBaseFont(u"Tahoma", -13);
  EXPECT_EQ(first->height, -16);  // fonts handed out stay valid and unchanged
  EXPECT_EQ(FontForCode(0x0400, false).height, -17);
  EXPECT_EQ(FontForCode(0, false).face, u"Tahoma");
  EXPECT_EQ(FontForCode(0, false).quality, 4);
  ResetFontPool();
}

class FakeDpi : public IDpiService {
 public:
  bool enabled = true;
  bool Enabled() override { return enabled; }
  float Factor() override { return 1.5f; }
  int Scale(int value) override { return static_cast<int>(value * 1.5f); }
};

TEST(FontPool, DpiScalingOnlyForAwareUsersWhenTheServiceIsOn) {
  testsupport::Scratch machine;       // resources and the registry live on a machine
  EXPECT_EQ(DpiScale(10, true), 10);  // no service: unscaled
  FakeDpi dpi;
  SetDpiService(&dpi);
  ResetFontPool();
  EXPECT_EQ(DpiScale(10, true), 15);
  EXPECT_EQ(DpiScale(10, false), 10);
  EXPECT_EQ(FontForCode(0x0400, true).height, -24);
  EXPECT_EQ(FontForCode(0x0400, false).height, -16);
  dpi.enabled = false;
  EXPECT_EQ(DpiScale(10, true), 10);
  SetDpiService(nullptr);
  ResetFontPool();
}

}  // namespace
}  // namespace uifw
