// The controls' own state machines, fed by the hosts' mouse rules without a
// window: which skin frame a button shows in each state, radio groups of
// image buttons, check and radio boxes, the progress bar's arithmetic and a
// rich-text object's click. The same expectations on both platforms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/builtin_ui.h"
#include "support/mouse_host.h"
#include "support/recording_canvas.h"
#include "uifw/controls.h"
#include "uifw/layout.h"
#include "uifw/mouse_router.h"
#include "uifw/pools.h"

namespace uifw {
namespace {

using NotifyingHost = testsupport::NotingMouseHost;

constexpr char kLayout[] = R"(<layer width="300" height="200">
  <body>
    <imgbtn id="1" pos="0,0,30,30" skin="newclosebtn"/>
    <dlgbtn id="2" pos="40,0,120,26" class="lite_msg_box_btn_blue_middle"/>
    <dlgbtnEx2 id="3" pos="130,0,210,26" class="lite_msg_box_btn_blue_middle"/>
    <imgbtn id="11" pos="0,40,30,70" skin="newclosebtn" group="g"/>
    <imgbtn id="12" pos="40,40,70,70" skin="newclosebtn" group="g"/>
    <imgbtn id="13" pos="80,40,110,70" skin="newclosebtn" group="g"/>
    <check id="21" pos="0,80,80,96">选项</check>
    <radio id="22" pos="100,80,180,96">甲</radio>
    <radio id="23" pos="200,80,280,96">乙</radio>
    <progress id="31" pos="0,110,200,116" min="0" max="100" value="0"/>
    <richtext2 id="41" pos="0,130,300,160"/>
  </body>
</layer>)";

class ControlCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.loaded());
    ASSERT_TRUE(layout.LoadFromXml(kLayout));
    VuxLayout::HostHooks hooks;
    hooks.notify = [this](int code, int32_t id, const std::string& cls) {
      host.Notify({code, id, cls});
    };
    layout.SetHostHooks(hooks);
    layout.Layout(300, 200);
  }
  void Click(int32_t id) {
    const Rect r = layout.FindById(id)->rect();
    const Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    router.MouseMove(p);
    router.LButtonDown(p);
    router.LButtonUp(p);
  }
  bool Checked(int32_t id) { return layout.FindById(id)->state() & kStateChecked; }

  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
  FixedTextMeasurer measurer;
  VuxLayout layout{HostKind::kViewEx, &measurer};
  NotifyingHost host;
  VuxMouseRouter router{layout, host};
};

// The frame a control's skin is drawn with: the source rectangle's left edge
// over the frame width.
int DrawnFrame(CVuxWindow& c, int frameWidth) {
  RecordingCanvas canvas;
  c.Paint(canvas);
  for (const std::string& op : canvas.ops()) {
    int w, h, left;
    if (std::sscanf(op.c_str(), "image %dx%d src %d,", &w, &h, &left) == 3)
      return left / frameWidth;
  }
  return -1;
}

TEST_F(ControlCatalogue, ButtonFramesByState) {
  struct Row {
    int32_t id;
    uint32_t state;
    int frame;
  } rows[] = {
      // imgbtn: the button index (3 frames of 30 pixels; disabled is index
      // 3, which wraps to frame 0).
      {1, 0, 0},
      {1, kStateHovered, 1},
      {1, kStateHovered | kStatePressed, 2},
      {1, kStateDisabled, 0},
      // dlgbtn: its class skin with the raw state bits (3 frames of 20:
      // held under the pointer, 3 wraps to frame 0; held off it, 2).
      {2, 0, 0},
      {2, kStateHovered, 1},
      {2, kStateHovered | kStatePressed, 0},
      {2, kStatePressed, 2},
      // dlgbtnEx2: the button index.
      {3, kStateHovered | kStatePressed, 2},
      {3, kStateHovered, 1},
  };
  for (const Row& row : rows) {
    CVuxWindow* c = layout.FindById(row.id);
    ASSERT_NE(c, nullptr);
    c->ChangeState(row.state, ~row.state & (kStateHovered | kStatePressed | kStateDisabled));
    const int frameWidth = row.id == 1 ? 30 : 20;
    EXPECT_EQ(DrawnFrame(*c, frameWidth), row.frame) << row.id << " state " << row.state;
  }
}

TEST_F(ControlCatalogue, ImageButtonGroupsAndCheckBoxes) {
  struct Step {
    int32_t click;
    std::vector<int32_t> checked;  // of 11, 12, 13, 21, 22, 23
  } steps[] = {
      {11, {11}},     {12, {12}},      // checking one unchecks the others
      {12, {}},                        // releasing on a checked member unchecks it
      {13, {13}},     {21, {13, 21}},  // a check box turns over on its own
      {21, {13}},     {22, {13, 22}},  // radio boxes of a parent form one group
      {23, {13, 23}}, {23, {13, 23}},  // a checked radio box stays checked
  };
  for (const Step& s : steps) {
    Click(s.click);
    std::vector<int32_t> checked;
    for (int32_t id : {11, 12, 13, 21, 22, 23})
      if (Checked(id)) checked.push_back(id);
    EXPECT_EQ(checked, s.checked) << "after clicking " << s.click;
  }
  // Grouped buttons show the pressed frame while checked, the others normal.
  EXPECT_EQ(static_cast<CVuxImageBtnWnd*>(layout.FindById(13))->FrameIndex(), 2);
  EXPECT_EQ(static_cast<CVuxImageBtnWnd*>(layout.FindById(11))->FrameIndex(), 0);
}

TEST_F(ControlCatalogue, ProgressRatios) {
  struct Row {
    const char* min;
    const char* max;
    const char* value;
    double ratio;
    int64_t stored;
  } rows[] = {
      {"0", "100", "40", 0.4, 40}, {"0", "100", "150", 1.0, 100},  // clamped, and the clamp is kept
      {"0", "100", "-5", 0.0, 0},  {"50", "50", "50", 0.0, 50},    // no range: empty
      {"100", "0", "30", 0.3, 30},                                 // swapped ends
  };
  auto* bar = static_cast<CVuxProgress*>(layout.FindById(31));
  for (const Row& r : rows) {
    ASSERT_TRUE(layout.SetCtrlAttribute(31, "min", r.min));
    ASSERT_TRUE(layout.SetCtrlAttribute(31, "max", r.max));
    ASSERT_TRUE(layout.SetCtrlAttribute(31, "value", r.value));
    EXPECT_DOUBLE_EQ(bar->Ratio(), r.ratio) << r.min << ".." << r.max << " " << r.value;
    EXPECT_EQ(bar->value(), r.stored);
  }
}

TEST_F(ControlCatalogue, RichTextObjectsClickWithTheirId) {
  auto* rich = static_cast<CVuxRichText2Wnd*>(layout.FindById(41));
  ASSERT_TRUE(rich->SetMarkup(
      R"(<text id="7" notifymsg="1">点这里</text><offset length="10"/><text id="8">不点</text>)"));
  layout.Layout(300, 200);
  ASSERT_GE(rich->pieces().size(), 2u);
  auto centre = [&](size_t object) {
    for (const auto& piece : rich->pieces())
      if (piece.object == object)
        return Point{(piece.rect.left + piece.rect.right) / 2,
                     (piece.rect.top + piece.rect.bottom) / 2};
    return Point{};
  };
  for (size_t object : {size_t{0}, size_t{2}}) {
    const Point p = centre(object);
    router.MouseMove(p);
    router.LButtonDown(p);
    router.LButtonUp(p);
  }
  // The first object has notifymsg; the second does not. The control itself
  // has an id, so the host also tells of the click on it.
  EXPECT_EQ(host.notes,
            (std::vector<std::string>{"1:7:richtext2", "1:41:richtext2", "1:41:richtext2"}));
}

}  // namespace
}  // namespace uifw
