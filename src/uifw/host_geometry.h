// Window geometry the hosts compute without a window: where a modal window
// is centred, and which sizing border a client point lies on.
#pragma once

#include "platform/geometry.h"

namespace uifw {

using platform::Point;
using platform::Rect;

// Hit-test codes (WM_NCHITTEST) for the client area and the sizing borders.
inline constexpr int kHitClient = 1;
inline constexpr int kHitLeft = 10;
inline constexpr int kHitRight = 11;
inline constexpr int kHitTop = 12;
inline constexpr int kHitTopLeft = 13;
inline constexpr int kHitTopRight = 14;
inline constexpr int kHitBottom = 15;
inline constexpr int kHitBottomLeft = 16;
inline constexpr int kHitBottomRight = 17;

// The sizing border under `p` of a resizable top-level window with client
// rectangle `client`: 4 × 4 corner squares and 4-pixel strips along the
// edges; inside the rectangle deflated by 4 pixels, or for a window that is
// not resizable or is a child, kHitClient.
int SizingHitTest(const Rect& client, Point p, bool resizable, bool child);

// `window` moved (same size) to the centre of `area`, then kept inside
// `bounds`: a window that would stick out on the left or top is placed at
// that edge, else one that would stick out on the right or bottom is moved in
// until its edge meets the bound.
Rect CentreWindow(const Rect& window, const Rect& area, const Rect& bounds);

}  // namespace uifw
