// Animation nodes on the window's timeline with the simulated machine's
// manual clock: a fade, an image sequence that never skips a frame when ticks
// come late, hiding after play, and nodes of a layout without a timeline.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/manual_clock.h"
#include "support/builtin_ui.h"
#include "support/recording_canvas.h"
#include "uifw/animation.h"
#include "uifw/controls.h"
#include "uifw/layout.h"

namespace uifw {
namespace {

class AnimationNode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tables_.loaded()); }
  CVUXAnimateNode& Load(const std::string& layer, const std::string& node) {
    const std::string xml =
        "<layer width=\"200\" height=\"100\" " + layer + "><body>" + node + "</body></layer>";
    EXPECT_TRUE(layout.LoadFromXml(xml));
    layout.Layout(200, 100);
    return *static_cast<CVUXAnimateNode*>(layout.FindById(1));
  }
  void Tick(uint64_t ms) {
    clock.Advance(ms);
    layout.TickAnimations();
  }
  platform::sim::ManualClock clock;
  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
  FixedTextMeasurer measurer;
  VuxLayout layout{HostKind::kViewEx, &measurer};
};

TEST_F(AnimationNode, FadesItsContentIn) {
  CVUXAnimateNode& node =
      Load("anim=\"1\"", R"(<animate id="1" pos="0,0,100,50" alpha="0,300|0,255">
      <text id="2" pos="0,0,-0,-0">淡入</text></animate>)");
  ASSERT_TRUE(node.playing());
  EXPECT_TRUE(layout.AnimationsRunning());
  const CVuxWindow& text = *layout.FindById(2);
  EXPECT_EQ(text.EffectiveOpacity(), 0);
  Tick(150);
  EXPECT_NEAR(text.EffectiveOpacity(), 127, 2);
  Tick(150);
  EXPECT_EQ(text.EffectiveOpacity(), 255);
  EXPECT_FALSE(layout.AnimationsRunning());  // finished: off the timeline
  EXPECT_TRUE(node.IsShown());
}

TEST_F(AnimationNode, ASequenceNeverSkipsAFrameWhenTicksAreLate) {
  CVUXAnimateNode& node =
      Load("anim=\"1\"", R"(<animate id="1" pos="0,0,100,50" sequence="0,400|0,23"
      sequence_img_id="3" hide_after_play="1"><img id="3" pos="0,0,20,20" skin="newclosebtn"/></animate>)");
  const auto& img = *static_cast<CVuxImageWnd*>(layout.FindById(3));
  std::vector<int> frames{img.sub()};
  for (int i = 0; i < 100 && layout.AnimationsRunning(); ++i) {
    Tick(50);  // three frames' worth each time
    if (img.sub() != frames.back()) frames.push_back(img.sub());
  }
  ASSERT_EQ(frames.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(frames[i], i);
  EXPECT_FALSE(node.IsShown());  // hide_after_play
}

TEST_F(AnimationNode, MovesAndScalesWhatItDraws) {
  CVUXAnimateNode& node =
      Load("anim=\"1\"", R"(<animate id="1" pos="20,20,60,60" transform="0,100|0,10:0,-10"
      scale="0,100|1,2"><text pos="0,0,-0,-0" crbg="FF0000"/></animate>)");
  Tick(100);
  EXPECT_FLOAT_EQ(node.offsetX(), 10);
  EXPECT_FLOAT_EQ(node.offsetY(), -10);
  EXPECT_FLOAT_EQ(node.scale(), 2);
  RecordingCanvas canvas;
  node.PaintRegion(canvas, Rect{0, 0, 200, 100});
  // The 40 × 40 content drawn off the screen, stretched to 80 × 80 about
  // its centre (40, 40) moved by (10, −10).
  ASSERT_FALSE(canvas.ops().empty());
  EXPECT_EQ(canvas.ops().back(), "image 40x40 src 0,0,40,40 dst 10,-10,90,70 a255");
}

TEST_F(AnimationNode, WithoutATimelineTheNodeStaysAsLaidOut) {
  CVUXAnimateNode& node = Load("", R"(<animate id="1" pos="0,0,100,50" alpha="0,300|0,255">
      <text id="2" pos="0,0,-0,-0">静止</text></animate>)");
  EXPECT_FALSE(node.playing());
  EXPECT_FALSE(layout.AnimationsRunning());
  EXPECT_EQ(layout.FindById(2)->EffectiveOpacity(), 255);
  // A description without "|" leaves a node static even with a timeline.
  CVUXAnimateNode& inert =
      Load("anim=\"1\"", R"(<animate id="1" pos="0,0,100,50" alpha="0,300"/>)");
  EXPECT_FALSE(inert.playing());
}

}  // namespace
}  // namespace uifw
