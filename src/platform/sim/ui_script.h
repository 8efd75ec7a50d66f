// Input for the simulated window manager, and what tests read back from it.
//
// A UiScript is a test's list of steps (move the pointer, press, release,
// keys, typing, advance a manual clock, wait for another thread's post, run
// a check). While it lives, the message loop of the thread that made it
// carries out the next step whenever that thread is idle: no posted message,
// quit, paint or due timer. Once the steps are used up and nothing more can
// come, GetWindowMessage fails (-1) rather than waiting for ever, and the
// script reports that it ran dry, so a test that expects more never hangs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/canvas.h"
#include "platform/window.h"

namespace platform::sim {

class UiScript {
 public:
  using PointSource = std::function<Point()>;

  UiScript();
  ~UiScript();
  UiScript(const UiScript&) = delete;
  UiScript& operator=(const UiScript&) = delete;

  // Moves the pointer to a screen point (computed when the step runs, so a
  // step can aim at a window made later).
  UiScript& Move(Point screen);
  UiScript& Move(PointSource screen);
  UiScript& Press();
  UiScript& Release();
  UiScript& RightPress();
  UiScript& RightRelease();
  UiScript& Click(PointSource screen);  // move, press, release
  UiScript& Wheel(int delta);
  UiScript& Key(uint32_t virtualKey);      // down and up
  UiScript& KeyDown(uint32_t virtualKey);  // held until KeyUp (Ctrl, say)
  UiScript& KeyUp(uint32_t virtualKey);
  UiScript& Type(std::u16string text);
  // Advances the manual clock (one must live).
  UiScript& Advance(uint32_t milliseconds);
  // Waits up to `milliseconds` of real time for a message another thread
  // posts to this thread (a worker's progress, say).
  UiScript& WaitPosted(uint32_t milliseconds);
  // Lets `milliseconds` of real time pass while the loop goes on handling
  // its messages and timers (no input meanwhile).
  UiScript& Pause(uint32_t milliseconds);
  // Lets real time pass as Pause does until `condition` holds, at most
  // `milliseconds`.
  UiScript& WaitUntil(std::function<bool()> condition, uint32_t milliseconds);
  UiScript& Do(std::function<void()> step);

  size_t remaining() const;
  // True once the loop wanted a step and none was left.
  bool ranDry() const;

  // The manager's side: the next step, or null when none is left.
  std::function<void()> TakeStep();
  void MarkDry();

 private:
  std::deque<std::function<void()>> steps_;
  bool dry_ = false;
};

// The script of the calling thread, or null.
UiScript* ThreadScript();

// Input as the pointer and keyboard give it, delivered to the window under
// the pointer (or the capture holder) and to the focus.
void InjectMouseMove(Point screen);
void InjectButton(bool left, bool down);
void InjectWheel(int delta);
void InjectKey(uint32_t virtualKey);
void InjectKeyDown(uint32_t virtualKey);
void InjectKeyUp(uint32_t virtualKey);
void InjectChar(char16_t c);

// The screen and its work area (default 1280 × 800 with a 40-pixel taskbar).
void SetDisplay(Size screen, Rect workArea);
// The whole screen as a person would see it: the desktop, the taskbar with
// the tray icons, the shown windows in z-order (layered ones blended by
// their alpha) and a shown tooltip.
Pixmap DesktopPicture();
CursorShape CurrentCursorShape();
// The font an edit box was made with (an empty face: the system's).
FontSpec EditFontOf(WindowHandle edit);
// The text of the tooltip owned by `owner`, empty when there is none.
std::u16string TooltipTextOf(WindowHandle owner);

}  // namespace platform::sim
