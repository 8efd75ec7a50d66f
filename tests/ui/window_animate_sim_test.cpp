// The boxes' zoom-and-fade on the simulated machine with the virtual clock:
// frame by frame, the sizes and alphas the effect's table gives, the box
// shown only after the last opening frame and ended only after the last
// closing one, and a strip of the frames (animation_exit_confirmation.png).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/canvas.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/ui_script.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "ui/message_boxes.h"
#include "ui/window_animate.h"

namespace ui {
namespace {

using platform::Pixmap;
using platform::Rect;
using platform::Size;

TEST(WindowAnimate, GeometryAndFramesOfAMessageBox) {
  // A 354 × 180 box: grown by 4 to 362 × 188, margins 90 and 47, the window
  // 452 × 235 from 45 left and 23 above the grown box.
  const AnimationGeometry g = GeometryFor(Rect{100, 200, 454, 380});
  EXPECT_EQ(g.mx, 90);
  EXPECT_EQ(g.my, 47);
  EXPECT_EQ(g.window, (Rect{96 - 45, 196 - 23, 96 - 45 + 452, 196 - 23 + 235}));
  const Size window{452, 235};
  struct Row {
    AnimationType type;
    int k;
    Size picture;
    int alpha;
  };
  const Row rows[] = {
      {AnimationType::kOpen, 0, {0, 0}, 0},        {AnimationType::kOpen, 1, {30, 15}, 19},
      {AnimationType::kOpen, 6, {181, 94}, 120},   {AnimationType::kOpen, 11, {331, 172}, 218},
      {AnimationType::kOpen, 12, {362, 188}, 240}, {AnimationType::kOpen, 13, {0, 0}, 0},
      {AnimationType::kClose, 0, {362, 188}, 255}, {AnimationType::kClose, 1, {332, 173}, 236},
      {AnimationType::kClose, 6, {181, 94}, 135},  {AnimationType::kClose, 12, {0, 0}, 15},
  };
  for (const Row& r : rows) {
    const AnimationFrame f = FrameOf(r.type, r.k, 12, window, g.mx, g.my);
    EXPECT_EQ(f.picture, r.picture) << static_cast<int>(r.type) << " k=" << r.k;
    EXPECT_EQ(f.alpha, r.alpha) << static_cast<int>(r.type) << " k=" << r.k;
  }
  // Effect 0 (the boxes') takes 12 steps of 15 ms either way; no frame count
  // of 0 divides by zero.
  EXPECT_EQ(EffectTiming(0, AnimationType::kOpen).frames, 12);
  EXPECT_EQ(EffectTiming(0, AnimationType::kClose).intervalMs, 15u);
  EXPECT_EQ(FrameOf(AnimationType::kOpen, 1, 0, window, g.mx, g.my).alpha, 240);
}

TEST(WindowAnimate, CornersLoseThreePixelTriangles) {
  Pixmap p{8, 6, std::vector<uint32_t>(48, 0xFFFFFFFF)};
  TrimCorners(p);
  const char* const expected[] = {"___XX___", "__XXXX__", "_XXXXXX_",
                                  "_XXXXXX_", "__XXXX__", "___XX___"};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(p.At(x, y) != 0, expected[y][x] == 'X') << x << "," << y;
}

class AnimatedBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.loaded());
    platform::sim::InjectMouseMove(platform::Point{2, 2});
  }
  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
};

// The exit confirmation opens in 12 frames of 15 ms (alpha 19 … 240), shows
// itself after the last, when the animation window leaves the topmost band,
// and closes after "确定" in 12 more (alpha 236 … 15) before its run ends
// with the button's code.
TEST_F(AnimatedBoxes, ExitConfirmationOpensAndClosesFrameByFrame) {
  platform::sim::ManualClock clock;
  KLiteMsgbox box(false);
  struct Seen {
    bool open;
    int k;
    Rect content;  // where the picture's opaque pixels are
    uint8_t alpha;
    bool boxShown;
    Pixmap frame;
  };
  std::vector<Seen> seen;
  bool closing = false;
  box.animation().frameListener = [&](int k, const Pixmap& frame, uint8_t alpha) {
    Rect content{frame.width, frame.height, 0, 0};
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        if (frame.At(x, y) >> 24) {
          content.left = std::min(content.left, x);
          content.top = std::min(content.top, y);
          content.right = std::max(content.right, x + 1);
          content.bottom = std::max(content.bottom, y + 1);
        }
    seen.push_back({!closing, k, content, alpha, platform::IsWindowShown(box.window()), frame});
  };
  auto topmost = [&] {
    return (platform::WindowExStyle(box.animation().window()) & platform::kWsExTopmost) != 0;
  };
  platform::sim::UiScript script;
  for (int i = 0; i < 11; ++i) script.Advance(15);
  script.Do([&] {
    ASSERT_TRUE(box.animation().busy());
    EXPECT_TRUE(topmost()) << "above everything while it opens";
  });
  script.Advance(15).Do([&] {
    ASSERT_TRUE(box.animation().busy());
    EXPECT_TRUE(platform::IsWindowShown(box.window()));
    EXPECT_FALSE(topmost()) << "the last opening frame drops the topmost band";
  });
  script.Advance(15);
  script.Do([&] {
    EXPECT_TRUE(platform::IsWindowShown(box.window()));
    EXPECT_FALSE(box.animation().busy());
    closing = true;
  });
  script.Click([&] { return box.view().ControlScreenCentre(108); });  // "确定"
  script.Do([&] { EXPECT_FALSE(platform::IsWindowShown(box.window())) << "hidden at once"; });
  for (int i = 0; i < 13; ++i) script.Advance(15);
  EXPECT_EQ(box.RunModal(0), kMsgboxFirstButton);

  // Frame 0 of each run (drawn at its start), then 1..12.
  std::map<bool, std::vector<Seen>> runs;
  for (const Seen& s : seen) runs[s.open].push_back(s);
  ASSERT_EQ(runs[true].size(), 13u);
  ASSERT_EQ(runs[false].size(), 13u);
  const Size window{452, 235};
  for (bool open : {true, false}) {
    for (const Seen& s : runs[open]) {
      SCOPED_TRACE((open ? "open k=" : "close k=") + std::to_string(s.k));
      const AnimationFrame f =
          FrameOf(open ? AnimationType::kOpen : AnimationType::kClose, s.k, 12, window, 90, 47);
      EXPECT_EQ(s.alpha, f.alpha);
      ASSERT_EQ(s.frame.width, window.width);
      ASSERT_EQ(s.frame.height, window.height);
      if (f.picture.width < 40 || f.picture.height < 40) continue;
      // The picture, centred, within two pixels of its size (its own
      // transparent 4-pixel margin scales with it).
      const int margin = 4 * f.picture.width / 362 + 2;
      EXPECT_NEAR(s.content.width(), f.picture.width - 2 * 4 * f.picture.width / 362, margin);
      EXPECT_NEAR(s.content.left + s.content.right, window.width, 3);
      EXPECT_NEAR(s.content.top + s.content.bottom, window.height, 3);
      if (open) EXPECT_EQ(s.boxShown, false);
    }
  }
  EXPECT_EQ(runs[true].back().alpha, 240);
  EXPECT_EQ(runs[false].back().alpha, 15);

  // The strip: the opening frames 2, 4, … 12 above the closing ones, at
  // their alpha over the desktop's colour.
  auto strip = platform::CreateSurface(6 * window.width, 2 * window.height);
  ASSERT_NE(strip, nullptr);
  strip->canvas().FillRect(Rect{0, 0, 6 * window.width, 2 * window.height}, 0xFF2D5F8A);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 6; ++i) {
      const Seen& s = runs[row == 0][2 * (i + 1)];
      const Rect at{i * window.width, row * window.height, (i + 1) * window.width,
                    (row + 1) * window.height};
      strip->canvas().DrawImage(s.frame, Rect{0, 0, window.width, window.height}, at, s.alpha);
    }
  testsupport::SaveScreenshot(strip->Snapshot(), "animation_exit_confirmation");
}

// A box whose opening run cannot start shows itself at once; a box ended
// while its run would not report back still ends (the watchdog).
TEST_F(AnimatedBoxes, ABoxNeverStaysInvisible) {
  platform::sim::ManualClock clock;
  KNewMsgbox box(RestartNoticeArgs(false));
  platform::sim::UiScript script;
  // The run is stopped from outside before its last frame: no message comes.
  script.Advance(15).Do([&] {
    EXPECT_TRUE(box.animation().busy());
    box.animation().Stop();
    EXPECT_FALSE(platform::IsWindowShown(box.window()));
  });
  script.Advance(1000).Do([&] { EXPECT_TRUE(platform::IsWindowShown(box.window())); });
  script.Click([&] { return box.view().ControlScreenCentre(1010); });  // "我知道了"
  script.Do([&] { box.animation().Stop(); });
  script.Advance(1000);
  EXPECT_EQ(box.RunModal(0), kMsgboxSecondButton);
}

}  // namespace
}  // namespace ui
