// Sizing borders and the centring of modal windows, as tables.
#include "uifw/host_geometry.h"

#include <gtest/gtest.h>

namespace uifw {
namespace {

// Each point is tested three ways on a 100×80 client: as a resizable top-level window it gives the
// listed code, and as a fixed-size window or a child it gives kHitClient. (4,4) and (95,75) are
// the first and last pixels of the deflated rectangle; (3,3) and (96,76) are pixels of the corner
// squares.
TEST(HostGeometry, SizingBorders) {
  const Rect client{0, 0, 100, 80};
  const struct {
    Point p;
    int code;
  } cases[] = {
      {{50, 40}, kHitClient},    {{4, 4}, kHitClient},        {{95, 75}, kHitClient},
      {{0, 0}, kHitTopLeft},     {{3, 3}, kHitTopLeft},       {{99, 0}, kHitTopRight},
      {{0, 79}, kHitBottomLeft}, {{96, 76}, kHitBottomRight}, {{50, 0}, kHitTop},
      {{50, 79}, kHitBottom},    {{0, 40}, kHitLeft},         {{99, 40}, kHitRight},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SizingHitTest(client, c.p, true, false), c.code) << c.p.x << "," << c.p.y;
    EXPECT_EQ(SizingHitTest(client, c.p, false, false), kHitClient);
    EXPECT_EQ(SizingHitTest(client, c.p, true, true), kHitClient);
  }
}

// Traced: on the owner {100,100,558,414}, x = 100 + (458 − 354)/2 = 152 and y = 100 + (314 −
// 180)/2 = 167; near the bottom right, the centred 1123,660 is pulled in to 926,580 so that the
// window's right and bottom edges meet the bounds.
TEST(HostGeometry, CentringKeepsTheWindowInside) {
  const Rect work{0, 0, 1280, 760};
  const struct {
    const char* what;
    Rect window, area;
    Rect expected;
  } cases[] = {
      {"on the work area", {0, 0, 354, 180}, work, {463, 290, 817, 470}},
      {"on an owner", {0, 0, 354, 180}, {100, 100, 558, 414}, {152, 167, 506, 347}},
      {"an owner near the left edge", {0, 0, 354, 180}, {-300, 10, -100, 110}, {0, 0, 354, 180}},
      {"an owner near the bottom right",
       {0, 0, 354, 180},
       {1200, 700, 1400, 800},
       {926, 580, 1280, 760}},
      {"larger than the bounds: left and top win", {0, 0, 1400, 900}, work, {0, 0, 1400, 900}},
  };
  for (const auto& c : cases) EXPECT_EQ(CentreWindow(c.window, c.area, work), c.expected) << c.what;
}

}  // namespace
}  // namespace uifw
