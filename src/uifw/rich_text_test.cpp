// The markup rich text laid out with the fixed measuring rule (a character
// below U+0080 is half the font's pixel height wide): runs, links, offsets,
// breaks, wrapping that always makes progress, and link clicks through the
// host's mouse rules. The same expectations on both platforms.
#include "uifw/rich_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/builtin_ui.h"
#include "support/mouse_host.h"
#include "support/recording_canvas.h"
#include "uifw/layout.h"
#include "uifw/mouse_router.h"
#include "uifw/pools.h"

namespace uifw {
namespace {

class RichText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tables_.loaded()); }

  // A layout with one rich text of that size at (10, 20).
  CVuxRichText& Load(const std::string& markup, int width, int height,
                     const std::string& tag = "richtext") {
    const std::string xml = "<layer width=\"400\" height=\"300\"><body><" + tag +
                            " id=\"5\" autoadjustyahei=\"0\" pos=\"10,20," +
                            std::to_string(10 + width) + "," + std::to_string(20 + height) + "\">" +
                            markup + "</" + tag + "></body></layer>";
    EXPECT_TRUE(layout.LoadFromXml(xml)) << xml;
    layout.Layout(400, 300);
    return *static_cast<CVuxRichText*>(layout.FindById(5));
  }
  // "text@x,y" for each run, relative to the control's top-left.
  std::string Runs(CVuxRichText& c) {
    std::string out;
    for (const auto& run : c.LayOut(measurer)) {
      if (!out.empty()) out += " ";
      out += std::string(run.image ? "[img]" : "") + cf::text::ToUtf8(run.text) + "@" +
             std::to_string(run.rect.left - 10) + "," + std::to_string(run.rect.top - 20);
    }
    for (const auto& link : c.links())
      out += " <" + std::to_string(link.id) + ":" + cf::text::ToUtf8(link.text) + "@" +
             std::to_string(link.rect.left - 10) + "," + std::to_string(link.rect.top - 20) + ">";
    return out;
  }

  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
  FixedTextMeasurer measurer;
  VuxLayout layout{HostKind::kViewEx, &measurer};
};

std::string At(int x, int y) { return "@" + std::to_string(x) + "," + std::to_string(y); }

TEST_F(RichText, LaysOutRunsLinksOffsetsAndBreaks) {
  const int cw = std::abs(FontForCode(0, false).height) / 2;  // one ASCII character
  const int sp = FindStyle("").spacing;
  const int line = FindStyle("").linespacing;
  struct Case {
    const char* what;
    std::string markup;
    int width, height;
    std::string runs;
  } cases[] = {
      {"three runs on a line, each followed by the spacing", "a<b>b</b>c", 20 * cw, 2 * line,
       "a" + At(0, 0) + " b" + At(cw + sp, 0) + " c" + At(2 * (cw + sp), 0)},
      {"plain text splits at the character that no longer fits", "abcdefgh", 5 * cw, 3 * line,
       "abcde" + At(0, 0) + " fgh" + At(0, line)},
      {"a link that does not fit moves whole to the next line", "abc<a id=\"7\">link</a>", 5 * cw,
       3 * line, "abc" + At(0, 0) + " <7:link" + At(0, line) + ">"},
      {"an offset of hexadecimal 10 moves the pen 16 pixels", "<o offset=\"10\"/>x", 40 * cw, line,
       "x" + At(16, 0)},
      {"an offset past the line's end goes on along the next lines", "<o offset=\"21\"/>x", 20,
       3 * line, "x" + At(13, line)},
      {"a break returns to the left edge one line down", "ab<br/>c", 20 * cw, 2 * line,
       "ab" + At(0, 0) + " c" + At(0, line)},
      {"unknown elements are containers of their content", "<q>x<z>y</z></q>", 20 * cw, line,
       "x" + At(0, 0) + " y" + At(cw + sp, 0)},
      // Faults the layout must survive: a line narrower than a character
      // still takes one (and stops at the bottom), no width lays out
      // nothing, a huge offset ends the walk at once.
      {"a 1-pixel-wide area takes a character per line down to its bottom", "abc", 1, 2 * line,
       "a" + At(0, 0) + " b" + At(0, line)},
      {"an area without width lays out nothing", "abc", 0, line, ""},
      {"an offset of FFFFFFFF stops the walk", "a<o offset=\"FFFFFFFF\"/>b", 20 * cw, 3 * line,
       "a" + At(0, 0)},
      {"text below the area is not laid out", "a<br/>b<br/>c", 20 * cw, line, "a" + At(0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(Load(c.markup, c.width, c.height)), c.runs) << c.what;
}

TEST_F(RichText, FormatsApplyToTheirContentOnly) {
  CVuxRichText& c = Load("a<b><c color=\"0000FF\">b</c></b><i>c</i><s size=\"2\">d</s>e", 400, 40);
  const auto runs = c.LayOut(measurer);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].font.weight, 400);
  EXPECT_EQ(runs[1].font.weight, 700);
  EXPECT_EQ(runs[1].color & 0xFFFFFF, 0x0000FFu);  // colour 0000FF is red in COLORREF order
  EXPECT_NE(runs[2].color & 0xFFFFFF, 0x0000FFu);
  EXPECT_TRUE(runs[2].font.italic);
  EXPECT_EQ(runs[3].font, FontForCode(0x200, false));
  EXPECT_EQ(runs[4].font, FontForCode(0, false));
}

TEST_F(RichText, ExtendedTextTakesImagesAndNoSizes) {
  // An image that cannot be read is skipped; `s` is a plain container in
  // richtextex.
  CVuxRichText& c =
      Load("a<img src=\"/nowhere/x.png\"/><s size=\"4\">b</s>", 400, 40, "richtextex");
  const auto runs = c.LayOut(measurer);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].font, FontForCode(0, false));
}

TEST_F(RichText, MarkupThatDoesNotParseChangesNothing) {
  CVuxRichText& c = Load("old", 400, 40);
  EXPECT_FALSE(c.SetMarkup("<b>new"));
  EXPECT_EQ(Runs(c), "old" + At(0, 0));
  EXPECT_TRUE(c.SetMarkup("<b>new</b>"));
  EXPECT_EQ(Runs(c), "new" + At(0, 0));
  // Nesting far deeper than the limit is cut, not followed.
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "<b>";
  deep += "x";
  for (int i = 0; i < 60; ++i) deep += "</b>";
  EXPECT_TRUE(c.SetMarkup(deep));
  EXPECT_EQ(Runs(c), "");
}

// The mouse through the host's rules: hover, press and release on a link
// tell the window that holds the host with the link's id; a release
// elsewhere tells nothing.
TEST_F(RichText, ClickingALinkNotifiesWithItsId) {
  testsupport::NotingMouseHost host;
  std::vector<std::string> notes;
  VuxLayout::HostHooks hooks;
  hooks.notifyParent = [&](int code, int32_t id, const std::string& cls) {
    notes.push_back(std::to_string(code) + ":" + std::to_string(id) + ":" + cls);
  };
  CVuxRichText& c = Load("see <a id=\"7\">here</a> or <a id=\"8\">there</a>", 400, 40);
  layout.SetHostHooks(hooks);
  VuxMouseRouter router{layout, host};
  c.LayOut(measurer);
  const Rect link = c.links().at(0).rect;
  const Point on{link.left + 2, link.top + 2};
  EXPECT_TRUE(c.HandCursorAt(on));
  EXPECT_FALSE(c.HandCursorAt(Point{c.rect().left + 1, c.rect().top + 1}));
  router.MouseMove(on);
  EXPECT_EQ(c.hoveredLink(), 0);
  router.LButtonDown(on);
  router.LButtonUp(on);
  router.LButtonDown(on);
  router.LButtonUp(Point{c.links().at(1).rect.left + 1, on.y});  // released on another link
  EXPECT_EQ(notes, std::vector<std::string>{"1:7:richtext"});
  router.MouseLeave();
  EXPECT_EQ(c.hoveredLink(), -1);
}

}  // namespace
}  // namespace uifw
