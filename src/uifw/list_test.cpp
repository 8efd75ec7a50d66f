// Lists without a window: the scroll bar's arithmetic, the wheel, rows laid
// out only in view, the list operations, and the notifications the host's
// mouse rules make a list send. The same expectations on both platforms.
#include "uifw/list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/builtin_ui.h"
#include "support/mouse_host.h"
#include "support/recording_canvas.h"
#include "uifw/layout.h"
#include "uifw/mouse_router.h"

namespace uifw {
namespace {

using QuietHost = testsupport::NotingMouseHost;

// Rows of `height` 40 (the third with a check box, id 5), in a list of
// 100 pixels at (10, 10).
std::string Rows(int count, const std::string& listAttributes = "") {
  std::string xml =
      "<layer width=\"300\" height=\"300\"><body><listwnd id=\"300\" pos=\"10,10,210,110\" " +
      listAttributes + ">";
  for (int i = 0; i < count; ++i) {
    xml += "<listitem id=\"" + std::to_string(40 + i) + "\" height=\"40\"><text id=\"" +
           std::to_string(70 + i) + "\" pos=\"0,0,-0,-0\"/>";
    if (i == 2) xml += "<check id=\"5\" pos=\"10,10,50,30\" unique_id=\"9\"/>";
    xml += "</listitem>";
  }
  return xml + "</listwnd></body></layer>";
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tables_.loaded()); }
  CVuxListWnd& Load(const std::string& xml) {
    EXPECT_TRUE(layout.LoadFromXml(xml));
    VuxLayout::HostHooks hooks;
    hooks.list = [this](const VuxListNotify& n) {
      notes.push_back(
          std::to_string(n.event) + " row " + std::to_string(n.rowIndex) + " " + n.childTag +
          (n.ctrlId ? " ctrl " + std::to_string(n.ctrlId) + " checked " +
                          std::to_string(n.checked) + " unique " + std::to_string(n.uniqueId)
                    : ""));
    };
    layout.SetHostHooks(hooks);
    layout.Layout(300, 300);
    return *static_cast<CVuxListWnd*>(layout.FindById(300));
  }
  // Moves, presses and releases at a point of the window (client).
  void Click(Point p) {
    router.MouseMove(p);
    router.LButtonDown(p);
    router.LButtonUp(p);
  }

  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
  FixedTextMeasurer measurer;
  VuxLayout layout{HostKind::kViewEx, &measurer};
  QuietHost host;
  VuxMouseRouter router{layout, host};
  std::vector<std::string> notes;
};

TEST_F(ListTest, TheScrollBarMeasuresTheViewWithinTheContent) {
  CVuxListWnd& list = Load(Rows(3));
  CVuxWindowScollBar* bar = list.scrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(list.barShown());
  EXPECT_EQ(bar->maximum(), 20);
  EXPECT_EQ(bar->thumbLength(), 83);  // 100 × 100 / 120
  EXPECT_EQ(bar->PositionToPixels(20), 17);
  EXPECT_EQ(bar->PixelsToPosition(17), 20);
  EXPECT_EQ(bar->PixelsToPosition(1), 2);  // rounded away from zero
  EXPECT_EQ(bar->PixelsToPosition(-1), -2);
  // Content no higher than the list: no bar, and the wheel is not taken.
  CVuxListWnd& small = Load(Rows(2));
  EXPECT_FALSE(small.barShown());
  EXPECT_FALSE(small.HandleWheel(-120));
  // A track shorter than the least thumb: the thumb is the track.
  CVuxListWnd& flat = Load(Rows(3).replace(Rows(3).find("210,110"), 7, "210,25"));
  EXPECT_EQ(flat.scrollBar()->thumbLength(), 15);
  EXPECT_EQ(flat.scrollBar()->PositionToPixels(50), 0);
  EXPECT_EQ(flat.scrollBar()->PixelsToPosition(5), 0);
}

TEST_F(ListTest, TheWheelScrollsByNotchesOrByWheelmove) {
  struct Case {
    std::string attributes;
    std::vector<int> deltas;
    int position;
  } cases[] = {
      {"", {-120}, 65},
      {"", {-60}, 0},                 // a half notch scrolls 0 pixels
      {"", {-120, -120, -120}, 140},  // not past the maximum
      {"", {-240, 120}, 65},
      {"wheelmove=\"30\"", {-60, -120}, 60},
      {"scrollclass=\"nosuchbar\"", {-120}, 0},  // no bar: nothing scrolls
  };
  for (const Case& c : cases) {
    CVuxListWnd& list = Load(Rows(6, c.attributes));
    for (int d : c.deltas) list.HandleWheel(d);
    EXPECT_EQ(list.scrollPosition(), c.position) << c.attributes << " " << c.deltas.size();
    EXPECT_EQ(list.view().top, -c.position);
    EXPECT_EQ(list.children()[0]->rect().top, -c.position);
  }
}

// A list taller than a window can be still scrolls to its last row; a row
// or a wheel step of absurd size is bounded instead of overflowing.
TEST_F(ListTest, LongListsAndAbsurdHeightsStayInRange) {
  CVuxListWnd& list = Load(Rows(1000));
  EXPECT_EQ(list.scrollBar()->maximum(), 40000 - 100);
  EXPECT_TRUE(list.ScrollToItem(999));
  EXPECT_EQ(list.scrollPosition(), 39900);
  EXPECT_EQ(list.children()[999]->rect().top, 60);
  EXPECT_TRUE(static_cast<CVuxListItem&>(*list.children()[999]).viewVisible());

  std::string huge = Rows(3, "wheelmove=\"2147483647\"");
  for (size_t at = huge.find("height=\"40\""); at != std::string::npos;
       at = huge.find("height=\"40\"", at))
    huge.replace(at, 11, "height=\"2147483647\"");
  CVuxListWnd& tall = Load(huge);
  EXPECT_EQ(tall.scrollBar()->maximum(), 3 * 32767 - 100);
  EXPECT_TRUE(tall.HandleWheel(-120));
  EXPECT_EQ(tall.scrollPosition(), 3 * 32767 - 100);
  tall.ScrollBy(-2147483647 - 1);
  EXPECT_EQ(tall.scrollPosition(), 3 * 32767 - 100);
  tall.ScrollBy(2147483647);
  EXPECT_EQ(tall.scrollPosition(), 0);
}

TEST_F(ListTest, RowsOutOfViewKeepTheirLayoutUntilTheyComeBack) {
  CVuxListWnd& list = Load(Rows(6));
  auto& last = static_cast<CVuxListItem&>(*list.children()[5]);
  const CVuxWindow& inside = *last.children()[0];
  const CVuxWindow& first = *static_cast<CVuxListItem&>(*list.children()[0]).children()[0];
  // Starting at 200, below the list: not laid out until it comes into view.
  EXPECT_FALSE(last.viewVisible());
  EXPECT_EQ(inside.rect().width(), 0);
  ASSERT_TRUE(list.ScrollToItem(5));
  EXPECT_TRUE(last.viewVisible());
  EXPECT_EQ(inside.rect(), (Rect{0, 0, 200, 40}));  // row-local
  // Out of view again, the list grows wider: rows in view are laid out
  // again at once, the last keeps its old layout until it returns.
  ASSERT_TRUE(list.ScrollToItem(0));
  layout.FindById(300)->ApplyAttribute("pos", "10,10,260,110", false);
  EXPECT_EQ(first.rect().width(), 250);
  EXPECT_EQ(inside.rect().width(), 200);
  EXPECT_TRUE(last.layoutStale());
  ASSERT_TRUE(list.ScrollToItem(5));
  EXPECT_EQ(inside.rect().width(), 250);
  EXPECT_FALSE(list.ScrollToItem(6));
  EXPECT_FALSE(list.ScrollToItem(-1));
}

TEST_F(ListTest, ReorderingTakesOnlyAPermutationOfTheRows) {
  CVuxListWnd& list = Load(Rows(3));
  auto ids = [&] {
    std::vector<int> v;
    for (const auto& row : list.children()) v.push_back(row->id());
    return v;
  };
  EXPECT_FALSE(list.ReorderItems({0, 0, 1}));  // a repeated row would lose another
  EXPECT_FALSE(list.ReorderItems({0, 1, 3}));
  EXPECT_FALSE(list.ReorderItems({1, 0}));
  EXPECT_EQ(ids(), (std::vector<int>{40, 41, 42}));
  EXPECT_TRUE(list.ReorderItems({2, 0, 1}));
  EXPECT_EQ(ids(), (std::vector<int>{42, 40, 41}));
  EXPECT_EQ(list.children()[0]->rect().top, 0);
  EXPECT_EQ(list.children()[1]->rect().top, 40);
}

TEST_F(ListTest, ClicksInRowsAndOnTheBarAreReported) {
  CVuxListWnd& list = Load(Rows(3));
  // The check box (id 5) of row 2 sits at 10..50 × 10..30 of the row, which
  // starts 80 pixels down a list at (10, 10).
  Click(Point{10 + 20, 10 + 80 + 15});
  EXPECT_TRUE(layout.FindById(5)->state() & kStateChecked);
  const std::vector<std::string> expected = {
      "21 row 2 listitem",
      "101 row 2 listitem ctrl 5 checked 0 unique 9",
      "102 row 2 listitem ctrl 5 checked 0 unique 9",
      "22 row 2 listitem",
      "103 row 2 listitem ctrl 5 checked 1 unique 9",
      "23 row 2 listitem",
  };
  EXPECT_EQ(notes, expected);
  // The thumb dragged 10 pixels down, then released.
  notes.clear();
  const Rect thumb = list.scrollBar()->thumb();
  const Point grip{10 + (thumb.left + thumb.right) / 2, 10 + thumb.top + 5};
  router.MouseMove(grip);
  router.LButtonDown(grip);
  router.MouseMove(Point{grip.x, grip.y + 10});
  router.LButtonUp(Point{grip.x, grip.y + 10});
  EXPECT_EQ(list.scrollPosition(), 12);  // 10 × 20 / 17, rounded away from zero
  EXPECT_EQ(list.children()[0]->rect().top, -12);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "5 row -1 listscrollbar"), notes.end());
  EXPECT_EQ(notes.back(), "1 row -1 listscrollbar");
  // A click on the track above the thumb brings its top there.
  list.SetScrollPosition(20, true);
  router.LButtonDown(Point{grip.x, 10 + 1});
  router.LButtonUp(Point{grip.x, 10 + 1});
  EXPECT_EQ(list.scrollPosition(), 1);
  list.SetScrollPosition(21, true);  // outside [0, maximum]: ignored
  EXPECT_EQ(list.scrollPosition(), 1);
}

TEST_F(ListTest, PaintsRowsInTheirOwnSpace) {
  CVuxListWnd& list =
      Load(Rows(3).replace(Rows(3).find("<text id=\"70\""), 14, "<text id=\"70\" crbg=\"0000FF\""));
  list.ScrollBy(-10);
  RecordingCanvas canvas;
  layout.Paint(canvas, Rect{0, 0, 300, 300});
  // Row 0's text fills the row, moved up by the scroll and drawn at the
  // list's place.
  bool found = false;
  for (const std::string& op : canvas.ops()) found = found || op.rfind("fill 10,0,210,40 ", 0) == 0;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace uifw
