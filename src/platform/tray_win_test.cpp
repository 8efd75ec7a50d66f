// The tray icon through the real shell on a display: added, its tip changed
// and shown under the mouse, clicked, a balloon shown, and removed, with
// pictures of the screen as the user sees it (tray.png, tray_balloon.png).
// Needs a display: script/test runs the Windows suite on a virtual X display,
// where Wine's shell shows the icons in a tray window of its own; skipped
// without one.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "platform/tray.h"
#include "support/builtin_ui.h"
#include "support/ui_driver.h"

namespace platform {
namespace {

constexpr UINT kCallback = 1128;
constexpr UINT kIconId = 2;
constexpr uint32_t kTrayIconResource = 102;  // res/ui.rc, linked into the tests

// The callback messages the owner got: (wparam, lparam).
std::vector<std::pair<WPARAM, LPARAM>> g_callbacks;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kCallback) {
    g_callbacks.emplace_back(wp, lp);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Dispatches this thread's messages until `done` says so or `ms`
// milliseconds have passed; returns what `done` says last.
template <typename Done>
bool PumpUntil(DWORD ms, Done done) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  for (;;) {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessageW(&m);
    }
    if (done()) return true;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return false;
    ::MsgWaitForMultipleObjects(
        0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT);
  }
}
void Pump(DWORD ms) {
  PumpUntil(ms, [] { return false; });
}

// A hidden top-level window of a class of its own to own the icon.
class OwnerWindow {
 public:
  OwnerWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassW(&wc);
    hwnd_ = ::CreateWindowExW(0, kClass, L"Vorel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, wc.hInstance, nullptr);
    error_ = ::GetLastError();
  }
  ~OwnerWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
    ::UnregisterClassW(kClass, ::GetModuleHandleW(nullptr));
  }
  HWND hwnd() const { return hwnd_; }
  DWORD error() const { return error_; }
  WindowHandle handle() const { return reinterpret_cast<WindowHandle>(hwnd_); }

 private:
  static constexpr const wchar_t* kClass = L"ZentrelTrayTestOwner";
  HWND hwnd_ = nullptr;
  DWORD error_ = 0;
};

// The shell's visible tray window: the taskbar, or Wine's X11 tray window
// when the X session has no tray of its own.
HWND ShownTray() {
  for (const wchar_t* cls : {L"Shell_TrayWnd", L"__winex11_standalone_tray"}) {
    HWND w = ::FindWindowW(cls, nullptr);
    if (w && ::IsWindowVisible(w)) return w;
  }
  return nullptr;
}

struct TooltipSearch {
  DWORD pid;
  bool balloon;
  HWND found;
};

BOOL CALLBACK MatchTooltip(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<TooltipSearch*>(lp);
  wchar_t cls[64] = {};
  DWORD owner_pid = 0;
  ::GetWindowThreadProcessId(w, &owner_pid);
  ::GetClassNameW(w, cls, 64);
  if (owner_pid != s->pid || !::IsWindowVisible(w) || lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0)
    return TRUE;
  if (((::GetWindowLongW(w, GWL_STYLE) & TTS_BALLOON) != 0) != s->balloon) return TRUE;
  s->found = w;
  return FALSE;
}

// A visible tooltip window of process `pid`: a balloon (TTS_BALLOON) or a
// plain tip; null when there is none.
HWND ShownTooltip(DWORD pid, bool balloon) {
  TooltipSearch search{pid, balloon, nullptr};
  ::EnumWindows(MatchTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT WindowRectOf(HWND w) {
  RECT r = {};
  ::GetWindowRect(w, &r);
  return r;
}

// True when the pixels of `shot` inside `r` are not all one colour (what a
// window shows there was captured).
bool Varied(const Pixmap& shot, const RECT& r) {
  const int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, shot.height);
  const int left = std::max<int>(r.left, 0), right = std::min<int>(r.right, shot.width);
  if (left >= right || top >= bottom) return false;
  const uint32_t first = shot.At(left, top);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (shot.At(x, y) != first) return true;
  return false;
}

void Click(POINT at) {
  ::SetCursorPos(at.x, at.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, input, sizeof(INPUT));
}

TEST(TrayOnDisplay, IconTipClickAndBalloonThroughTheShell) {
  std::string why;
  if (!testsupport::DisplayAvailable(&why)) GTEST_SKIP() << why;
  g_callbacks.clear();
  OwnerWindow owner;
  ASSERT_NE(owner.hwnd(), nullptr) << "CreateWindowExW failed, error " << owner.error();
  const WindowHandle handle = owner.handle();

  ASSERT_TRUE(
      AddTrayIcon(TrayIconSpec{handle, kIconId, kCallback, kTrayIconResource, u"软件-极速安装包"}));
  EXPECT_FALSE(AddTrayIcon(TrayIconSpec{handle, kIconId, kCallback, kTrayIconResource, u"again"}));
  EXPECT_FALSE(AddTrayIcon(TrayIconSpec{handle, 9, kCallback, 4321, u"no such icon group"}));
  EXPECT_FALSE(AddTrayIcon(TrayIconSpec{0, 9, kCallback, kTrayIconResource, u"no owner"}));
  EXPECT_FALSE(SetTrayTip(handle, 9, u"never added"));
  ASSERT_TRUE(SetTrayTip(handle, kIconId, u"Vorel-极速安装包"));

  HWND tray = nullptr;
  PumpUntil(5000, [&] { return (tray = ShownTray()) != nullptr; });
  ASSERT_NE(tray, nullptr) << "the shell shows no tray window";
  DWORD shell_pid = 0;
  ::GetWindowThreadProcessId(tray, &shell_pid);
  // Ours is the only icon: the tray's first child (or the tray itself where
  // the shell draws its icons without windows of their own).
  HWND icon = ::GetWindow(tray, GW_CHILD);
  const RECT icon_rect = WindowRectOf(icon ? icon : tray);
  const POINT over{(icon_rect.left + icon_rect.right) / 2, (icon_rect.top + icon_rect.bottom) / 2};

  // The tip shows while the mouse rests on the icon.
  ::SetCursorPos(over.x + 40, over.y + 40);
  Pump(100);
  ::SetCursorPos(over.x, over.y);
  HWND tip = nullptr;
  PumpUntil(5000, [&] { return (tip = ShownTooltip(shell_pid, false)) != nullptr; });
  ASSERT_NE(tip, nullptr) << "no tip under the mouse";
  Pump(300);  // painted
  Pixmap shot = CaptureScreen();
  ASSERT_EQ(shot.width, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
  ASSERT_EQ(shot.height, ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_TRUE(Varied(shot, icon_rect)) << "no icon drawn";
  EXPECT_TRUE(Varied(shot, WindowRectOf(tip))) << "no tip text drawn";
  testsupport::SaveScreenshot(shot, "tray");

  // A click on the icon comes to the owner as the callback message.
  Click(over);
  EXPECT_TRUE(PumpUntil(3000,
                        [] {
                          return std::find(g_callbacks.begin(), g_callbacks.end(),
                                           std::pair<WPARAM, LPARAM>{kIconId, WM_LBUTTONDOWN}) !=
                                 g_callbacks.end();
                        }))
      << "no callback for the click (" << g_callbacks.size() << " callbacks)";

  // Away from the icon the tip goes; the balloon comes by itself.
  ::SetCursorPos(over.x + 300, over.y + 300);
  PumpUntil(3000, [&] { return ShownTooltip(shell_pid, false) == nullptr; });
  ASSERT_TRUE(ShowTrayBalloon(handle, kIconId, u"安装", u"Vorel正在安装请勿中断", 30000));
  HWND balloon = nullptr;
  PumpUntil(6000, [&] { return (balloon = ShownTooltip(shell_pid, true)) != nullptr; });
  EXPECT_NE(balloon, nullptr) << "no balloon";
  Pump(300);
  shot = CaptureScreen();
  if (balloon) {
    EXPECT_TRUE(Varied(shot, WindowRectOf(balloon))) << "no balloon text drawn";
  }
  testsupport::SaveScreenshot(shot, "tray_balloon");

  ASSERT_TRUE(RemoveTrayIcon(handle, kIconId));
  EXPECT_FALSE(RemoveTrayIcon(handle, kIconId));
  EXPECT_FALSE(SetTrayTip(handle, kIconId, u"removed"));
}

}  // namespace
}  // namespace platform
