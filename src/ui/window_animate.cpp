/*
 * Zooms and fades a box's picture on a separate pop-up window. Start pads the picture by 4 pixels,
 * lets Compose decorate it, sizes the pop-up with GeometryFor and creates it with a procedure that
 * routes its timer to Tick. Each Tick advances frame_ and DrawFrame draws the scaled, faded
 * picture from FrameOf. Once the frames run out, Tick stops the run and tells the box, tagging the
 * message with run_. picture_, geometry_, timing_ and type_ belong to the current run and are
 * replaced by the next Start.
 */
#include "ui/window_animate.h"

#include <memory>

#include "engine/window_messages.h"
#include "platform/canvas.h"
#include "uifw/pools.h"
#include "uifw/skin.h"

namespace ui {
namespace {

using platform::Pixmap;
using platform::Rect;
using platform::Size;

constexpr uintptr_t kFrameTimer = 1;

}  // namespace

// Effect 0 gives 12 frames. Any other effect gives 10 frames opening and 8 closing, all at 15 ms.
AnimationTiming EffectTiming(int effect, AnimationType type) {
  if (effect == 0) return {15, 12};
  return type == AnimationType::kOpen ? AnimationTiming{15, 10} : AnimationTiming{15, 8};
}

// Example with n = 12, k = 6 and w = 200: the picture is 100 wide and fade = 6 × 100 / 12 × 240 /
// 100 = 120. Opening gives alpha 120; closing gives width 100 and alpha 135. Opening peaks at
// alpha 240 at k = n, and k = 0 draws nothing.
AnimationFrame FrameOf(AnimationType type, int k, int n, Size window, int mx, int my) {
  if (n <= 0) n = 1;
  const int w = window.width - mx, h = window.height - my;
  if (k > n) return {{0, 0}, 0};
  // The alpha in the steps of the percentage: k × 100 / n, then × 240 / 100.
  const int fade = k * 100 / n * 240 / 100;
  if (type == AnimationType::kOpen) return {{k * w / n, k * h / n}, static_cast<uint8_t>(fade)};
  return {{w - k * w / n, h - k * h / n}, static_cast<uint8_t>(255 - fade)};
}

// Example: a 100 × 60 box grows to 108 × 68, with mx 27 and my 17. The window starts 13 left and 8
// above the grown box and is 135 × 85. At the last opening frame the picture is w × h, centred 13
// in, so it lies exactly over the grown box.
AnimationGeometry GeometryFor(const Rect& box) {
  const Rect grown{box.left - 4, box.top - 4, box.right + 4, box.bottom + 4};
  const int w = grown.width(), h = grown.height();
  AnimationGeometry g;
  g.mx = w / 4;
  g.my = h / 4;
  const int left = grown.left - w / 8, top = grown.top - h / 8;
  g.window = Rect{left, top, left + w + g.mx, top + h + g.my};
  return g;
}

// The `< h` and `< w` bounds keep pictures smaller than three pixels inside their buffer.
void TrimCorners(Pixmap& picture) {
  const int w = picture.width, h = picture.height;
  for (int row = 0; row < 3 && row < h; ++row)
    for (int i = 0; i < 3 - row && i < w; ++i)
      for (int y : {row, h - 1 - row})
        for (int x : {i, w - 1 - i}) picture.pixels[static_cast<size_t>(y) * w + x] = 0;
}

CWndAnimate::~CWndAnimate() { Stop(); }

void CWndAnimate::SetEffects(int open, int close) {
  // A change made during a run is dropped, not kept for the next one.
  if (busy()) return;
  openEffect_ = open;
  closeEffect_ = close;
}

void CWndAnimate::Compose(Pixmap& picture) const {
  TrimCorners(picture);
  const auto shadow = uifw::FindSkin("dlg_shadow");
  // Without the skin or a surface, the picture keeps its trimmed corners and gets no shadow.
  if (!shadow) return;
  // The shadow's nine parts around the picture, the picture over them.
  auto surface = platform::CreateSurface(picture.width, picture.height);
  if (!surface) return;
  const Rect all{0, 0, picture.width, picture.height};
  shadow->Draw(surface->canvas(), all, 0, 255);
  surface->canvas().DrawImage(picture, all, all, 255);
  picture = surface->Snapshot();
}

void CLiteWndAnimate::Compose(Pixmap&) const {}

bool CWndAnimate::Start(WindowHandle parent, WindowHandle target, const Pixmap& picture,
                        AnimationType type) {
  Stop();
  if (!platform::IsAppWindow(target) || picture.width <= 0 || picture.height <= 0) return false;
  const Rect box = platform::WindowRect(target);
  geometry_ = GeometryFor(box);
  const int w = box.width() + 8, h = box.height() + 8;
  auto surface = platform::CreateSurface(w, h);
  if (!surface) return false;
  surface->canvas().DrawImage(picture, Rect{0, 0, picture.width, picture.height},
                              Rect{4, 4, 4 + picture.width, 4 + picture.height}, 255);
  picture_ = surface->Snapshot();
  Compose(picture_);

  platform::WindowSpec spec;
  spec.style = platform::kWsPopup;
  spec.exStyle = platform::kWsExLayered | platform::kWsExTopmost | platform::kWsExToolWindow;
  spec.rect = geometry_.window;
  spec.parent = parent;
  // The procedure captures `this`, so the window must go before the object; the destructor's Stop
  // ensures that. The `w == window_` check ignores ticks from a window that Stop has already
  // dropped.
  spec.proc = [this](WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (msg == platform::kWmTimer && wp == kFrameTimer && w == window_) {
      Tick();
      return 0;
    }
    if (msg == platform::kWmPaint) {
      platform::ValidateWindow(w);  // a layered window shows what it was given
      return 0;
    }
    return platform::DefaultWindowProc(w, msg, wp, lp);
  };
  window_ = platform::CreateAppWindow(spec);
  if (!window_) return false;
  // The run number advances only once the window exists, so a failed Start uses no number.
  ++run_;
  target_ = target;
  type_ = type;
  timing_ = EffectTiming(type == AnimationType::kOpen ? openEffect_ : closeEffect_, type);
  frame_ = 0;
  DrawFrame(0);  // opening: nothing yet; closing: the box as it was
  // The box is hidden only after its picture is on screen, so nothing blinks in between.
  if (type == AnimationType::kClose && platform::IsWindowShown(target))
    platform::ShowAppWindow(target, false, false);
  platform::ShowAppWindow(window_, true, false);
  if (!platform::SetWindowTimer(window_, kFrameTimer, timing_.intervalMs)) {
    Stop();
    return false;
  }
  return true;
}

void CWndAnimate::Stop() {
  if (!window_) return;
  const WindowHandle w = window_;
  // window_ is cleared before the destroy, so a timer message handled meanwhile fails the
  // procedure's check and does not tick.
  window_ = 0;
  platform::KillWindowTimer(w, kFrameTimer);
  platform::DestroyAppWindow(w);
}

void CWndAnimate::Tick() {
  ++frame_;
  const uintptr_t run = run_;
  const WindowHandle target = target_;
  // With 12 frames, ticks 1 to 12 draw and tick 13 ends the run. A closing run sends its message
  // only then, carrying the number copied before Stop.
  if (frame_ > timing_.frames) {
    Stop();
    if (type_ == AnimationType::kClose)
      platform::SendWindowMessage(target, engine::kMsgAnimationClosed, run, 0);
    return;
  }
  DrawFrame(frame_);
  if (type_ == AnimationType::kOpen && frame_ == timing_.frames) {
    platform::SendWindowMessage(target, engine::kMsgAnimationShown, run, 0);
    // The box now shows itself: its picture no longer stays above it and
    // every other window for the last tick.
    if (window_) platform::SetWindowTopmost(window_, false);
  }
}

void CWndAnimate::DrawFrame(int k) {
  const Size size{geometry_.window.width(), geometry_.window.height()};
  auto surface = platform::CreateSurface(size.width, size.height);
  if (!surface) return;
  const AnimationFrame f = FrameOf(type_, k, timing_.frames, size, geometry_.mx, geometry_.my);
  if (f.picture.width > 0 && f.picture.height > 0) {
    const int left = (size.width - f.picture.width) / 2, top = (size.height - f.picture.height) / 2;
    surface->canvas().DrawImage(picture_, Rect{0, 0, picture_.width, picture_.height},
                                Rect{left, top, left + f.picture.width, top + f.picture.height},
                                255);
  }
  // A whole new surface is presented each frame, with f.alpha as the window's constant alpha.
  // Frames with an empty picture present a transparent window.
  platform::PresentSurface(window_, *surface, Rect{0, 0, size.width, size.height}, true, f.alpha);
  if (frameListener) frameListener(k, surface->Snapshot(), f.alpha);
}

}  // namespace ui
