// The easing curves, the description grammar and property animations moved
// by hand. The same expectations on both platforms.
#include "uifw/animation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace uifw {
namespace {

using ease_tween::Ease;

TEST(Easing, CurvesAtTheirTimes) {
  struct Case {
    int curve;
    float x, value;
  } cases[] = {
      {0, 0.25f, 0.25f},
      {1, 0.5f, 0.25f},
      {2, 0.5f, 0.75f},
      {3, 0.25f, 0.125f},
      {4, 0.25f, 0.375f},
      {5, 0.5f, 0.125f},
      {17, 0.5f, 0.292893f},
      {22, 0.5f, 0.96875f},
      {33, 0.5f, -0.0876975f},
      {38, 0.5f, 0.765625f},
      {37, 0.5f, 0.234375f},
      {26, 0.5f, 0.866025f},
      // Numbers outside 0..40 are the linear curve.
      {41, 0.3f, 0.3f},
      {-1, 0.7f, 0.7f},
      {1000, 0.5f, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Ease(c.curve, c.x * 200, 0, 1, 200), c.value, 1e-4)
        << "curve " << c.curve << " at " << c.x;
  // Every curve starts at its begin value and ends at begin + change.
  for (int curve = 0; curve <= 40; ++curve) {
    EXPECT_NEAR(Ease(curve, 0, 10, 245, 300), 10, 1e-3) << curve;
    EXPECT_NEAR(Ease(curve, 300, 10, 245, 300), 255, 1e-3) << curve;
  }
  EXPECT_EQ(Ease(7, 5, 1, 2, 0), 3);  // no duration: the end value, no division
}

TEST(PropertyAnimation, ReadsItsDescription) {
  struct Case {
    const char* text;
    bool valid;
    int delay = 0, duration = 0, curve = 0;
    float from = 0, to = 0, threshold = 0;
  } cases[] = {
      {"0,300|0,255", true, 0, 300, 0, 0, 255, 255.0f / 18},
      {" 100 , 400 , 7 | [ 0 , 23 ] ", true, 100, 400, 7, 0, 23, 23.0f / 24},
      {"0,1000,34|1.5,0.25", true, 0, 1000, 34, 1.5f, 0.25f, 1.25f / 60},
      // Shorter than a frame: every tick applies it (nothing divides by 0).
      {"0,10|0,255", true, 0, 10, 0, 0, 255, 0},
      {"0,300", false},      // no values
      {"300|0,255", false},  // no comma in the timing
      {"0,0|0,255", false},  // no duration: inert
      {"0,-5|0,255", false},
  };
  for (const Case& c : cases) {
    CVUXAlphaAnimate a;
    EXPECT_EQ(a.Parse(c.text), c.valid) << c.text;
    if (!c.valid) {
      EXPECT_TRUE(a.finished()) << c.text;
      continue;
    }
    EXPECT_EQ(a.delay(), c.delay) << c.text;
    EXPECT_EQ(a.duration(), c.duration) << c.text;
    EXPECT_EQ(a.curve(), c.curve) << c.text;
    EXPECT_FLOAT_EQ(a.value(0), c.from) << c.text;
    EXPECT_FLOAT_EQ(a.to(0), c.to) << c.text;
    EXPECT_NEAR(a.threshold(0), c.threshold, 1e-4) << c.text;
  }
  CVUXTransformAnimate t;
  ASSERT_TRUE(t.Parse("0,200|[0,10]:[5,-5]"));
  t.Advance(200);
  EXPECT_FLOAT_EQ(t.value(0), 10);
  EXPECT_FLOAT_EQ(t.value(1), -5);
}

TEST(PropertyAnimation, FadesInOverItsDurationAndEndsOnItsLastValue) {
  CVUXAlphaAnimate a;
  ASSERT_TRUE(a.Parse("0,300|0,255"));
  EXPECT_TRUE(a.running());
  float last = 0;
  for (int t = 16; t <= 288; t += 16) {
    a.Advance(16);
    EXPECT_GE(a.value(0), last);
    EXPECT_NEAR(a.value(0), 255.0f * t / 300, 255.0f / 18 + 0.01f) << t;
    last = a.value(0);
    EXPECT_FALSE(a.finished());
  }
  a.Advance(16);  // 304 ms: past the end, between two frames' worth of change
  EXPECT_TRUE(a.finished());
  EXPECT_FLOAT_EQ(a.value(0), 255);
  // A delay holds the start value; Reset starts over.
  CVUXAlphaAnimate delayed;
  ASSERT_TRUE(delayed.Parse("100,100|10,20"));
  delayed.Advance(100);
  EXPECT_FLOAT_EQ(delayed.value(0), 10);
  delayed.Advance(100);
  EXPECT_FLOAT_EQ(delayed.value(0), 20);
  delayed.Reset();
  EXPECT_FLOAT_EQ(delayed.value(0), 10);
  EXPECT_FALSE(delayed.running());
}

}  // namespace
}  // namespace uifw
