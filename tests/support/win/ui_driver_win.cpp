#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/ui_driver.h"

namespace testsupport {
namespace {

// Time for the window's thread to take the input and repaint.
constexpr DWORD kSettleMs = 250;

void SendMouse(DWORD flags, LONG x = 0, LONG y = 0, DWORD data = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  in.mi.mouseData = data;
  in.mi.dx = x;
  in.mi.dy = y;
  ::SendInput(1, &in, sizeof(in));
}

void SendKey(WORD virtualKey, WORD scan, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = virtualKey;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  ::SendInput(1, &in, sizeof(in));
}

void MoveTo(platform::Point p) {
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  // Absolute coordinates run from 0 to 65535 over the screen.
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (p.x * 65535 + w / 2) / (w - 1),
            (p.y * 65535 + h / 2) / (h - 1));
}

}  // namespace

struct UiDriver::Impl {
  std::vector<std::function<bool()>> steps;
  std::thread thread;
  std::atomic<bool> ok{false};
  std::atomic<bool> finishing{false};
  DWORD uiThread = ::GetCurrentThreadId();
};

UiDriver::UiDriver() : impl_(std::make_unique<Impl>()) {}
UiDriver::~UiDriver() { Finish(); }

void UiDriver::Park(platform::Point screen) {
  MoveTo(screen);
  ::SetCursorPos(screen.x, screen.y);
  ::Sleep(kSettleMs);
}

void UiDriver::KeyDown(uint32_t virtualKey) { SendKey(static_cast<WORD>(virtualKey), 0, 0); }

platform::CursorShape UiDriver::Cursor() {
  const HCURSOR now = ::GetCursor();
  if (now == ::LoadCursorW(nullptr, IDC_IBEAM)) return platform::CursorShape::kIBeam;
  if (now == ::LoadCursorW(nullptr, IDC_HAND)) return platform::CursorShape::kHand;
  return platform::CursorShape::kArrow;
}
void UiDriver::KeyUp(uint32_t virtualKey) {
  SendKey(static_cast<WORD>(virtualKey), 0, KEYEVENTF_KEYUP);
}
void UiDriver::Key(uint32_t virtualKey) {
  KeyDown(virtualKey);
  KeyUp(virtualKey);
}
void UiDriver::Type(std::u16string_view text) {
  for (char16_t c : text) {
    SendKey(0, c, KEYEVENTF_UNICODE);
    SendKey(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
  }
}

UiDriver& UiDriver::WaitShown(std::function<platform::WindowHandle()> window) {
  impl_->steps.push_back([window] {
    for (int i = 0; i < 600; ++i) {
      const platform::WindowHandle w = window();
      if (w && ::IsWindowVisible(reinterpret_cast<HWND>(w))) return true;
      ::Sleep(50);
    }
    return false;
  });
  return *this;
}

UiDriver& UiDriver::Move(PointSource screen) {
  impl_->steps.push_back([screen] {
    MoveTo(screen());
    return true;
  });
  return *this;
}

UiDriver& UiDriver::Press() {
  impl_->steps.push_back([] {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    return true;
  });
  return *this;
}

UiDriver& UiDriver::Release() {
  impl_->steps.push_back([] {
    SendMouse(MOUSEEVENTF_LEFTUP);
    return true;
  });
  return *this;
}

UiDriver& UiDriver::Wheel(int delta) {
  impl_->steps.push_back([delta] {
    SendMouse(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(delta));
    return true;
  });
  return *this;
}

UiDriver& UiDriver::Wait(uint32_t milliseconds) {
  impl_->steps.push_back([milliseconds] {
    ::Sleep(milliseconds);
    return true;
  });
  return *this;
}

UiDriver& UiDriver::Do(std::function<void()> step) {
  impl_->steps.push_back([step] {
    step();
    return true;
  });
  return *this;
}

void UiDriver::Start() {
  impl_->thread = std::thread([impl = impl_.get()] {
    bool ok = true;
    for (auto& step : impl->steps) {
      if (!(ok = step())) break;
      ::Sleep(kSettleMs);
    }
    impl->ok = ok;
    // The window's loop must not wait for ever when the steps did not end
    // it: a quit ends every loop on that thread.
    for (int i = 0; i < 100 && !impl->finishing; ++i) ::Sleep(50);
    if (!impl->finishing) ::PostThreadMessageW(impl->uiThread, WM_QUIT, 99, 0);
  });
}

bool UiDriver::Finish() {
  impl_->finishing = true;
  if (impl_->thread.joinable()) impl_->thread.join();
  return impl_->ok;
}

bool DisplayAvailable(std::string* why) {
  char buffer[256];
  if (::GetEnvironmentVariableA("DISPLAY", buffer, sizeof(buffer)) == 0 &&
      ::GetEnvironmentVariableA("ZENTREL_REAL_DESKTOP", buffer, sizeof(buffer)) == 0) {
    if (why) *why = "no display (script/test runs these tests on a virtual X display)";
    return false;
  }
  return true;
}

}  // namespace testsupport
