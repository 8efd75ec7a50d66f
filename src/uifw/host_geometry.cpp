/*
 * Works out window geometry from rectangles alone: which sizing border a client point lies on, and
 * where a window of fixed size lands when it is centred on an area and then kept inside bounds.
 */
#include "uifw/host_geometry.h"

namespace uifw {

int SizingHitTest(const Rect& client, Point p, bool resizable, bool child) {
  constexpr int kBorder = 4;
  // Only a resizable top-level window has sizing borders; for a 100×80 client, any point inside
  // {4,4,96,76} is client.
  if (!resizable || child || client.Deflate(kBorder, kBorder).Contains(p)) return kHitClient;
  const bool left = p.x < client.left + kBorder, right = p.x >= client.right - kBorder;
  const bool top = p.y < client.top + kBorder, bottom = p.y >= client.bottom - kBorder;
  if (top) return left ? kHitTopLeft : right ? kHitTopRight : kHitTop;
  if (bottom) return left ? kHitBottomLeft : right ? kHitBottomRight : kHitBottom;
  return left ? kHitLeft : right ? kHitRight : kHitClient;
}

Rect CentreWindow(const Rect& window, const Rect& area, const Rect& bounds) {
  const int w = window.width(), h = window.height();
  int x = area.left + (area.width() - w) / 2;
  int y = area.top + (area.height() - h) / 2;
  // Left and top are tested before right and bottom, so a window wider than the bounds ends at the
  // left edge: 1400 wide in 0..1280 centres at −60, then becomes 0.
  if (x < bounds.left)
    x = bounds.left;
  else if (x + w > bounds.right)
    x = bounds.right - w;
  if (y < bounds.top)
    y = bounds.top;
  else if (y + h > bounds.bottom)
    y = bounds.bottom - h;
  return Rect{x, y, x + w, y + h};
}

}  // namespace uifw
