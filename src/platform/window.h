// The window system's core: windows with a procedure, one message queue per
// thread, posted and sent messages, timers and painting from an invalid
// rectangle. Message numbers are Windows' own. On the simulated machine an
// in-process window manager keeps the same rules: a window is sent messages
// and destroyed only on the thread that made it (anything else is refused),
// posted messages come before a quit, a quit before painting, painting before
// timers, and timers follow the monotonic clock (a manual clock in tests).
// The Windows side (USER32) is still to come: for now only the simulated
// machine has these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/geometry.h"

namespace platform {

using WindowHandle = uintptr_t;  // 0 is no window

inline constexpr uint32_t kWmNull = 0x0000;
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmUser = 0x0400;

using WindowProc = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

struct WindowSpec {
  std::u16string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect rect;                // screen coordinates (client area of a child: the parent's)
  WindowHandle parent = 0;  // parent of a child window, owner of a pop-up
  WindowProc proc;          // null: the default procedure only
};

struct WindowMessage {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// Creates a window on this thread and sends it WM_CREATE; 0 when that
// answers -1 (the window is then gone) or the window cannot be made.
WindowHandle CreateAppWindow(const WindowSpec& spec);
// Sends WM_DESTROY and forgets the window, its timers and its posted
// messages. False for an unknown window or one of another thread.
bool DestroyAppWindow(WindowHandle window);
bool IsAppWindow(WindowHandle window);

// Queues a message for the window's thread; any thread may post. False for
// an unknown window.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure now; only on the window's own thread (0 and
// nothing called otherwise).
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam);
// Asks this thread's message loop to end with `code` (WM_QUIT).
void PostQuit(int code);

// The next message of this thread, waiting for one: 1 for a message, 0 for
// WM_QUIT (its code in wparam), -1 on failure (on the simulated machine: a
// manual clock stands still and nothing can arrive).
int GetWindowMessage(WindowMessage& out);
// The next message if there is one, taken from the queue when `remove`.
bool PeekWindowMessage(WindowMessage& out, bool remove);
// Hands a message to its window's procedure (WM_TIMER of an unknown window
// and messages of destroyed windows are dropped).
intptr_t DispatchWindowMessage(const WindowMessage& message);
// What the system does with a message the procedure leaves: WM_PAINT
// validates the window, WM_CLOSE destroys it, everything else answers 0.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam);

// WM_TIMER with `id` every `milliseconds` (at least 10), until killed or the
// window goes; setting an id again restarts it.
bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds);
bool KillWindowTimer(WindowHandle window, uintptr_t id);

// Adds `rect` (client coordinates; null: the whole client area) to the
// window's invalid rectangle; WM_PAINT comes while it is not empty.
void InvalidateWindow(WindowHandle window, const Rect* rect);
// The invalid rectangle, which is then empty (a paint takes it).
Rect ValidateWindow(WindowHandle window);
Rect WindowRect(WindowHandle window);

}  // namespace platform
