// The window system: windows with a procedure, one message queue per thread,
// posted and sent messages, timers, painting from an invalid rectangle, the
// mouse (capture, leave tracking, cursor), focus and activation, the work
// area, tooltips and presenting a drawn surface. Message numbers, styles and
// hit-test codes are Windows' own.
//
// Windows: USER32, one window class whose procedure calls the C++ procedure.
// Simulated machine: an in-process window manager with the same rules: a
// window is sent messages and destroyed only on the thread that made it
// (anything else is refused), posted messages come before a quit, a quit
// before painting, painting before timers, and timers follow the monotonic
// clock (a manual clock in tests). Input comes from a test's script
// (platform/sim/ui_script.h) and windows can be photographed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/canvas.h"
#include "platform/geometry.h"

namespace platform {

using WindowHandle = uintptr_t;  // 0 is no window

inline constexpr uint32_t kWmNull = 0x0000;
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmMove = 0x0003;
inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint32_t kWmSetFocus = 0x0007;
inline constexpr uint32_t kWmKillFocus = 0x0008;
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmEraseBkgnd = 0x0014;
inline constexpr uint32_t kWmShowWindow = 0x0018;
inline constexpr uint32_t kWmSetCursor = 0x0020;
inline constexpr uint32_t kWmGetMinMaxInfo = 0x0024;
inline constexpr uint32_t kWmNotify = 0x004E;
inline constexpr uint32_t kWmNcCalcSize = 0x0083;
inline constexpr uint32_t kWmNcHitTest = 0x0084;
inline constexpr uint32_t kWmNcPaint = 0x0085;
inline constexpr uint32_t kWmNcActivate = 0x0086;
inline constexpr uint32_t kWmGetDlgCode = 0x0087;
inline constexpr uint32_t kWmNcLButtonDown = 0x00A1;
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmKeyUp = 0x0101;
inline constexpr uint32_t kWmChar = 0x0102;
inline constexpr uint32_t kWmSysKeyDown = 0x0104;
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmMouseMove = 0x0200;
inline constexpr uint32_t kWmLButtonDown = 0x0201;
inline constexpr uint32_t kWmLButtonUp = 0x0202;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;
inline constexpr uint32_t kWmRButtonUp = 0x0205;
inline constexpr uint32_t kWmMouseWheel = 0x020A;
inline constexpr uint32_t kWmCaptureChanged = 0x0215;
inline constexpr uint32_t kWmMouseLeave = 0x02A3;
inline constexpr uint32_t kWmPrintClient = 0x0318;
inline constexpr uint32_t kWmForwardMsg = 0x037F;
inline constexpr uint32_t kWmUser = 0x0400;

inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsMinimize = 0x20000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsDisabled = 0x08000000;
inline constexpr uint32_t kWsMaximize = 0x01000000;
inline constexpr uint32_t kWsThickFrame = 0x00040000;
inline constexpr uint32_t kWsExTopmost = 0x00000008;
inline constexpr uint32_t kWsExTransparent = 0x00000020;
inline constexpr uint32_t kWsExToolWindow = 0x00000080;
inline constexpr uint32_t kWsExLayered = 0x00080000;

inline constexpr uint32_t kScMove = 0xF010;
inline constexpr uint32_t kScMinimize = 0xF020;
inline constexpr uint32_t kScDragMove = 0xF012;  // SC_MOVE | HTCAPTION
inline constexpr uint32_t kScMaximize = 0xF030;
inline constexpr uint32_t kScClose = 0xF060;
inline constexpr uint32_t kScRestore = 0xF120;
inline constexpr uint32_t kHtClient = 1;
inline constexpr uint32_t kSizeRestored = 0;
inline constexpr uint32_t kSizeMinimized = 1;
inline constexpr uint32_t kSizeMaximized = 2;
inline constexpr uint32_t kVkReturn = 0x0D;
inline constexpr uint32_t kVkEscape = 0x1B;
inline constexpr uint32_t kVkF4 = 0x73;
// The key message's bit for "Alt was down" (KF_ALTDOWN in the high word).
inline constexpr intptr_t kKeyAltDown = intptr_t(1) << 29;
inline constexpr uint32_t kIdOk = 1;
inline constexpr uint32_t kIdCancel = 2;

// A point packed in an lParam as the mouse messages carry it (signed 16-bit
// x in the low word, y in the high word).
inline intptr_t PackPoint(Point p) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) |
                               static_cast<uint16_t>(p.x));
}
inline Point UnpackPoint(intptr_t lparam) {
  return Point{static_cast<int16_t>(lparam & 0xFFFF),
               static_cast<int16_t>((lparam >> 16) & 0xFFFF)};
}

using WindowProc = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

struct WindowSpec {
  std::u16string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect rect;                // screen coordinates (of a child: the parent's client area)
  WindowHandle parent = 0;  // parent of a child window, owner of a pop-up
  uint32_t controlId = 0;   // a child's id
  WindowProc proc;          // null: the default procedure only
};

struct WindowMessage {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// Creates a window on this thread and sends it WM_CREATE; 0 when that
// answers -1 (the window is then gone) or the window cannot be made. The
// window starts hidden unless the style has WS_VISIBLE.
WindowHandle CreateAppWindow(const WindowSpec& spec);
// Sends WM_DESTROY and forgets the window, its children, owned windows,
// timers and posted messages. False for an unknown window or one of another
// thread.
bool DestroyAppWindow(WindowHandle window);
bool IsAppWindow(WindowHandle window);

// Queues a message for the window's thread; any thread may post. False for
// an unknown window.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure now; only on the window's own thread (0 and
// nothing called otherwise).
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam);
// True while a procedure handles a message this thread sent it directly:
// false for a posted message and for one sent by another thread or process.
// Messages whose parameters carry pointers are honoured only then.
bool CurrentMessageIsDirect();
// Asks this thread's message loop to end with `code` (WM_QUIT).
void PostQuit(int code);

// The next message of this thread, waiting for one: 1 for a message, 0 for
// WM_QUIT (its code in wparam), -1 on failure (on the simulated machine: a
// manual clock stands still, the input script is used up and nothing can
// arrive).
int GetWindowMessage(WindowMessage& out);
// The next message if there is one, taken from the queue when `remove`.
bool PeekWindowMessage(WindowMessage& out, bool remove);
// True when a WM_QUIT waits in this thread's queue (it stays there).
bool QuitPending();
// Turns key presses into WM_CHAR messages (TranslateMessage).
void TranslateWindowMessage(const WindowMessage& message);
// Offers a key message to `dialog` as IsDialogMessage does: Enter becomes
// WM_COMMAND IDOK and Escape IDCANCEL, sent to the dialog; true when the
// message was taken.
bool HandleDialogMessage(WindowHandle dialog, const WindowMessage& message);
// Hands a message to its window's procedure (WM_TIMER of an unknown window
// and messages of destroyed windows are dropped).
intptr_t DispatchWindowMessage(const WindowMessage& message);
// What the system does with a message the procedure leaves: WM_PAINT
// validates the window, WM_CLOSE destroys it, WM_SYSCOMMAND moves, maximizes,
// restores or closes, WM_NCHITTEST answers HTCLIENT, everything else 0.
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
// Copies `region` (client coordinates) of the surface to the window; a
// layered window takes the whole surface with its per-pixel alpha and the
// constant `alpha`.
bool PresentSurface(WindowHandle window, Surface& surface, const Rect& region, bool layered,
                    uint8_t alpha);
// What the window shows now (its client area), as pixels.
Pixmap CaptureWindowPixels(WindowHandle window);

// Position and size. The window rectangle is in screen coordinates (a
// child's in its parent's client coordinates); the hosts' windows have no
// frame, so the client area is the whole window.
Rect WindowRect(WindowHandle window);
Size ClientSize(WindowHandle window);
Point ClientToScreen(WindowHandle window, Point p);
// Moves and sizes without activating or changing the z-order; sends WM_MOVE
// and, when the size changed, WM_SIZE.
bool MoveAppWindow(WindowHandle window, const Rect& rect);
// Shows (activating it when asked) or hides; sends WM_SHOWWINDOW.
bool ShowAppWindow(WindowHandle window, bool show, bool activate);
// Puts a top-level window into or out of the topmost band, without moving,
// sizing or activating it.
bool SetWindowTopmost(WindowHandle window, bool topmost);
// Visible: it and every parent shown.
bool IsWindowShown(WindowHandle window);
bool EnableAppWindow(WindowHandle window, bool enable);
bool IsAppWindowEnabled(WindowHandle window);
WindowHandle ParentWindow(WindowHandle window);
// The child window of `parent` with that control id (GetDlgItem), or 0.
WindowHandle ChildWindowById(WindowHandle parent, uint32_t id);
// A child window's control id (GetDlgCtrlID); 0 for a top-level window.
uint32_t WindowControlId(WindowHandle window);
uint32_t WindowStyle(WindowHandle window);
uint32_t WindowExStyle(WindowHandle window);
std::u16string WindowTitle(WindowHandle window);

// The mouse.
WindowHandle SetMouseCapture(WindowHandle window);  // the previous holder
void ReleaseMouseCapture();
WindowHandle MouseCaptureWindow();
// WM_MOUSELEAVE once the pointer leaves the window's client area.
bool TrackMouseLeave(WindowHandle window);
Point CursorPosition();  // screen coordinates
enum class CursorShape { kArrow, kHand, kIBeam, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW };
void SetCursorShape(CursorShape shape);

// Focus and activation.
WindowHandle SetFocusWindow(WindowHandle window);  // the previous focus
WindowHandle FocusWindow();
WindowHandle ActiveWindow();
// Brings the window to the front and makes it the foreground window (with
// the foreground thread's input attached for the call).
bool BringToForeground(WindowHandle window);
// How long the system refuses a program taking the foreground after user
// input (SPI_GETFOREGROUNDLOCKTIMEOUT / SPI_SETFOREGROUNDLOCKTIMEOUT).
uint32_t ForegroundLockTimeout();
bool SetForegroundLockTimeout(uint32_t milliseconds);

// The primary monitor's work area (the screen without the taskbar).
Rect WorkArea();
// One message number per name, the same in every program of the session
// (RegisterWindowMessage); 0 on failure.
uint32_t RegisterMessageName(std::u16string_view name);

// A native single-line edit box, a child of `parent` with control id `id`,
// holding at most `limit` characters; each change of its text sends
// WM_COMMAND (id | EN_CHANGE << 16, the edit) to the parent. Its text is
// the window title. Ctrl+A selects all of it; typing replaces a selection.
inline constexpr uint32_t kEnChange = 0x0300;
// How it looks: its text (colours 0xAARRGGBB) in the UI face at 12 pixels
// on its background, moved `leftInset` pixels right and centred vertically.
struct EditLook {
  uint32_t textColor = 0xFF000000;
  uint32_t background = 0xFFFFFFFF;
  int leftInset = 0;
  FontSpec font;  // an empty face: whatever face the system picks
};
WindowHandle CreateEditWindow(WindowHandle parent, uint32_t id, const Rect& rect, uint32_t limit,
                              const EditLook& look = {});
// Whether a key (a virtual-key code: 0x11 Ctrl, ...) is down as of the
// message being handled.
bool IsKeyDown(uint32_t virtualKey);
inline constexpr uint32_t kVkControl = 0x11;
bool SetWindowTitle(WindowHandle window, std::u16string_view title);
// The window's icon (title bar, task bar) from an icon file; false, and the
// icon unchanged, when the file holds no icon.
bool SetWindowIconFile(WindowHandle window, std::u16string_view path);

// A tooltip control owned by `owner` that shows `text` while the pointer
// rests on the owner (one tool: the owner window itself).
WindowHandle CreateTooltip(WindowHandle owner);
bool SetTooltipText(WindowHandle tooltip, WindowHandle owner, std::u16string_view text);
// Passes a mouse message of the owner on to the tooltip (TTM_RELAYEVENT).
void RelayTooltipEvent(WindowHandle tooltip, const WindowMessage& message);

}  // namespace platform
