// The zoom-and-fade of the message boxes. The effect plays on a layered
// pop-up of its own that shows one picture of the box, scaled frame by
// frame, so the box never repaints meanwhile: opening, the box stays hidden
// until the last frame; closing, it is hidden at once and only its picture
// shrinks and fades.
//
// The frames come from a timer of the animation window on the box's own
// thread (the painting happens there in any case), so a run's frames can
// neither race the box nor outlive it: each run has its own counters and
// number, a new run or the object's end stops the previous one first, and
// the messages to the box carry the run's number so that a late one is
// known as stale.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/image.h"
#include "platform/window.h"

namespace ui {

using platform::WindowHandle;

enum class AnimationType { kClose = 0, kOpen = 5 };

struct AnimationTiming {
  uint32_t intervalMs = 15;
  int frames = 12;
};
// The timing of an effect (0, the only one the boxes use: 15 ms × 12).
AnimationTiming EffectTiming(int effect, AnimationType type);

// Frame k (1..n) on an animation window of `window` size with the margins
// mx, my: the picture's size, centred, and the window's constant alpha.
struct AnimationFrame {
  platform::Size picture;
  uint8_t alpha = 0;
};
AnimationFrame FrameOf(AnimationType type, int k, int n, platform::Size window, int mx, int my);

// The animation window around a box: its rectangle grown by 4 on every side
// (w × h), then by w / 8 left and right and h / 8 above and below.
struct AnimationGeometry {
  platform::Rect window;
  int mx = 0, my = 0;
};
AnimationGeometry GeometryFor(const platform::Rect& box);

class CWndAnimate {
 public:
  CWndAnimate() = default;
  virtual ~CWndAnimate();
  CWndAnimate(const CWndAnimate&) = delete;
  CWndAnimate& operator=(const CWndAnimate&) = delete;

  // Ignored while a run is going.
  void SetEffects(int open, int close);
  // Starts a run over `target` (the box's frame window) with the picture the
  // box drew of itself; a run still going is stopped first. False when the
  // animation window cannot be made: the caller shows or ends the box
  // itself.
  bool Start(WindowHandle parent, WindowHandle target, const platform::Pixmap& picture,
             AnimationType type);
  // Ends a run at once: its window goes, no message follows.
  void Stop();
  bool busy() const { return window_ != 0; }
  // The animation window while a run goes, else 0.
  WindowHandle window() const { return window_; }
  uintptr_t run() const { return run_; }
  // Each frame as drawn, for tests: k, the window's pixels and its alpha.
  std::function<void(int k, const platform::Pixmap& frame, uint8_t alpha)> frameListener;

 protected:
  // The picture as it is scaled: the box's picture at (4, 4) of w × h.
  // CWndAnimate trims its corners and frames it with the "dlg_shadow" skin
  // when the skin list has one.
  virtual void Compose(platform::Pixmap& picture) const;

 private:
  void Tick();
  void DrawFrame(int k);

  int openEffect_ = 0, closeEffect_ = 0;
  WindowHandle window_ = 0, target_ = 0;
  AnimationType type_ = AnimationType::kOpen;
  AnimationTiming timing_;
  AnimationGeometry geometry_;
  platform::Pixmap picture_;
  int frame_ = 0;
  uintptr_t run_ = 0;
};

// The exit confirmation's animation: the picture as it is.
class CLiteWndAnimate : public CWndAnimate {
 protected:
  void Compose(platform::Pixmap& picture) const override;
};

// Makes three-pixel triangles at each corner fully transparent (row 0 loses
// three pixels, row 1 two, row 2 one, mirrored at every corner).
void TrimCorners(platform::Pixmap& picture);

}  // namespace ui
