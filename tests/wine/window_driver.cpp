// zentrel-window-driver: drives a running installer's main window from
// outside, as a user at the screen would, for script/wine-install (Windows
// only; runs under wine64 on a virtual X display beside the installer).
//
//   zentrel-window-driver download --out DIR
//       finds the main window, opens it from the tray and saves it and the
//       screen while it shows the download:
//       DIR\wine_install_download.png, DIR\wine_install_download_screen.png
//   zentrel-window-driver exit --out DIR
//       finds the main window, opens it from the tray, clicks its close
//       button, saves the exit confirmation and the screen
//       (DIR\wine_install_exit_confirmation.png,
//       DIR\wine_install_exit_confirmation_screen.png), clicks its first
//       button and waits (at most 20 s) for the installer's process to end.
//   zentrel-window-driver portal --out DIR
//       the search-portal look's two-stage flow: finds the choice window,
//       saves it (DIR\wine_portal_choice.png, ..._screen.png), clicks
//       "软件安全安装", then opens the main window from the tray and saves it
//       in that look (DIR\wine_portal_main.png).
//
// The main window is the installer's top-level window whose title ends in
// "-极速安装包". The tray is told of a click by posting the window's tray
// message (Wine's tray has no fixed place on the screen); the buttons are
// pressed with the real pointer (SendInput). Every wait is bounded: a step
// that does not come about in time ends the run with exit code 1 and a line
// that says what was awaited.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main window (layout 11001): its tray icon and callback message, and
// the close button (control 1 at "-28,0,-0,28": the top right corner).
constexpr UINT kTrayMessage = 1128;
constexpr WPARAM kTrayIconId = 2;
constexpr int kCloseButtonFromRight = 14, kCloseButtonFromTop = 14;
// The exit confirmation (layout 11004): its first button, "确定" (control
// 108 at "-194,-42,-114,-14": from the bottom right corner).
constexpr int kConfirmFromRight = 154, kConfirmFromBottom = 28;
constexpr wchar_t kBoxTitle[] = L"Vorel";
// The window's own auto-hide (installconfig.ini delaytime, 2 s in the sample
// channel) runs once after it appears: a window opened before then would be
// hidden again under the driver.
constexpr int kAutoHideMs = 2000;
constexpr int kWaitMs = 60000;
// The installer ends this soon after its exit was confirmed (it waits a
// second for its worker, then sends its last reports).
constexpr int kExitWaitMs = 20000;
constexpr DWORD kSettleMs = 300;
constexpr wchar_t kWindowClass[] = L"ZentrelWindow";
// The choice window (layout 11006, 409 x 520) and its "软件安全安装" (control
// 1002, 326 to 374 from the top, centred).
constexpr wchar_t kChoiceTitle[] = L"Vorel在线安装";
constexpr int kSafeInstallX = 204, kSafeInstallY = 350;
constexpr wchar_t kTitleSuffix[] = L"-极速安装包";

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "window-driver: FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::exit(1);
}

void Say(const std::string& what) {
  std::printf("window-driver: %s\n", what.c_str());
  std::fflush(stdout);
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// Polls `found` every 100 ms until it is true or `ms` have passed; fails the
// run naming `what` when it never is.
void WaitFor(const std::string& what, const std::function<bool()>& found, int ms = kWaitMs) {
  const auto start = Clock::now();
  while (!found()) {
    if (ElapsedMs(start) > ms) Fail("no " + what + " within " + std::to_string(ms / 1000) + " s");
    ::Sleep(100);
  }
}

std::wstring ClassOf(HWND w) {
  wchar_t name[64] = {};
  ::GetClassNameW(w, name, 64);
  return name;
}

std::wstring TitleOf(HWND w) {
  wchar_t title[256] = {};
  ::GetWindowTextW(w, title, 256);
  return title;
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(w);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> all;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND FindMainWindow() {
  const std::wstring suffix = kTitleSuffix;
  for (HWND w : TopLevelWindows()) {
    if (ClassOf(w) != kWindowClass) continue;
    const std::wstring title = TitleOf(w);
    if (title.size() > suffix.size() &&
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
      return w;
  }
  return nullptr;
}

// A shown top-level window of the installer's process other than the main
// window: the box the main window opened.
HWND FindBoxOf(HWND main) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(main, &pid);
  for (HWND w : TopLevelWindows()) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    // The box (layout 11004's title), not the layered window of its opening
    // effect (no title) nor the speed-download window that may stand beside.
    if (w != main && owner == pid && ::IsWindowVisible(w) && ClassOf(w) == kWindowClass &&
        TitleOf(w) == kBoxTitle)
      return w;
  }
  return nullptr;
}

void SendMouse(DWORD flags, LONG x = 0, LONG y = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  in.mi.dx = x;
  in.mi.dy = y;
  ::SendInput(1, &in, sizeof(in));
}

// A left click at a point of `window`'s client area, with the real pointer.
void ClickAt(HWND window, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(window, &p);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  // Absolute coordinates run from 0 to 65535 over the screen.
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (p.x * 65535 + w / 2) / (w - 1),
            (p.y * 65535 + h / 2) / (h - 1));
  ::Sleep(kSettleMs);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  ::Sleep(100);
  SendMouse(MOUSEEVENTF_LEFTUP);
  ::Sleep(kSettleMs);
  Say("clicked at " + std::to_string(p.x) + "," + std::to_string(p.y));
}

// The window's pixels, else (when its surface cannot be read from outside)
// its rectangle cut from the screen.
platform::Pixmap Capture(HWND window) {
  platform::Pixmap own =
      platform::CaptureWindowPixels(reinterpret_cast<platform::WindowHandle>(window));
  if (own.width > 0) return own;
  const platform::Pixmap screen = platform::CaptureScreen();
  RECT r{};
  ::GetWindowRect(window, &r);
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, screen.width);
  r.bottom = std::min<LONG>(r.bottom, screen.height);
  platform::Pixmap out;
  if (r.right <= r.left || r.bottom <= r.top) return out;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.pixels.push_back(screen.At(x, y));
  return out;
}

// A picture that is all one colour shows nothing: the window was not drawn.
bool Blank(const platform::Pixmap& p) {
  for (uint32_t px : p.pixels)
    if (px != p.pixels.front()) return false;
  return true;
}

void Save(const platform::Pixmap& pixmap, const std::wstring& folder, const std::wstring& name) {
  if (pixmap.width == 0 || Blank(pixmap)) Fail("nothing to see in " + Narrow(name));
  const std::wstring path = folder + L"\\" + name + L".png";
  if (!platform::SavePng(pixmap, std::u16string_view(
                                     reinterpret_cast<const char16_t*>(path.c_str()), path.size())))
    Fail("cannot write " + Narrow(path));
  Say("saved " + Narrow(path) + " (" + std::to_string(pixmap.width) + "x" +
      std::to_string(pixmap.height) + ")");
}

// Finds the main window and opens it from the tray; it stays shown once its
// own auto-hide has passed.
HWND OpenFromTray() {
  HWND main = nullptr;
  WaitFor("main window (a title ending in -极速安装包)", [&] { return (main = FindMainWindow()); });
  const auto found = Clock::now();
  Say("main window \"" + Narrow(TitleOf(main)) + "\"");
  auto shownSince = Clock::time_point::max();
  WaitFor("main window shown from the tray", [&] {
    if (!::IsWindow(main)) Fail("the main window went before it was shown");
    if (!::IsWindowVisible(main)) {
      shownSince = Clock::time_point::max();
      ::PostMessageW(main, kTrayMessage, kTrayIconId, WM_LBUTTONDOWN);
      return false;
    }
    if (shownSince == Clock::time_point::max()) shownSince = Clock::now();
    return ElapsedMs(found) > kAutoHideMs + 500 && ElapsedMs(shownSince) > 1000;
  });
  ::Sleep(kSettleMs);
  return main;
}

int Download(const std::wstring& out) {
  HWND main = OpenFromTray();
  Save(Capture(main), out, L"wine_install_download");
  Save(platform::CaptureScreen(), out, L"wine_install_download_screen");
  if (!::IsWindow(main) || !::IsWindowVisible(main))
    Fail("the main window went while it was saved");
  return 0;
}

int Exit(const std::wstring& out) {
  HWND main = OpenFromTray();
  DWORD pid = 0;
  ::GetWindowThreadProcessId(main, &pid);
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) Fail("cannot open the installer's process " + std::to_string(pid));

  RECT client{};
  ::GetClientRect(main, &client);
  ClickAt(main, client.right - kCloseButtonFromRight, kCloseButtonFromTop);
  HWND box = nullptr;
  WaitFor("exit confirmation after the close button", [&] { return (box = FindBoxOf(main)); });
  ::Sleep(kSettleMs);
  Say("exit confirmation \"" + Narrow(TitleOf(box)) + "\"");
  Save(Capture(box), out, L"wine_install_exit_confirmation");
  Save(platform::CaptureScreen(), out, L"wine_install_exit_confirmation_screen");

  ::GetClientRect(box, &client);
  const auto clicked = Clock::now();
  ClickAt(box, client.right - kConfirmFromRight, client.bottom - kConfirmFromBottom);
  WaitFor("end of the main window after the confirmation",
          [&] { return !::IsWindow(main) || !::IsWindowVisible(main); });
  Say("main window gone " + std::to_string(ElapsedMs(clicked)) + " ms after the confirmation");
  if (::WaitForSingleObject(process, kExitWaitMs) != WAIT_OBJECT_0)
    Fail("the installer still runs " + std::to_string(kExitWaitMs / 1000) +
         " s after the confirmation");
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  Say("installer ended " + std::to_string(ElapsedMs(clicked)) +
      " ms after the confirmation (exit " + std::to_string(code) + ")");
  return 0;
}

int Portal(const std::wstring& out) {
  HWND choice = nullptr;
  WaitFor("choice window (\"Vorel在线安装\") shown", [&] {
    for (HWND w : TopLevelWindows())
      if (ClassOf(w) == kWindowClass && TitleOf(w) == kChoiceTitle && ::IsWindowVisible(w))
        return (choice = w) != nullptr;
    return false;
  });
  ::Sleep(kSettleMs);
  Save(Capture(choice), out, L"wine_portal_choice");
  Save(platform::CaptureScreen(), out, L"wine_portal_choice_screen");
  ClickAt(choice, kSafeInstallX, kSafeInstallY);
  WaitFor("end of the choice window",
          [&] { return !::IsWindow(choice) || !::IsWindowVisible(choice); });
  HWND main = OpenFromTray();
  Save(Capture(main), out, L"wine_portal_main");
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: zentrel-window-driver (download | exit | portal) --out <folder>\n");
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 4 || std::wstring(argv[2]) != L"--out") return Usage();
  const std::wstring command = argv[1], out = argv[3];
  ::SetProcessDPIAware();
  if (command == L"download") return Download(out);
  if (command == L"exit") return Exit(out);
  if (command == L"portal") return Portal(out);
  return Usage();
}
