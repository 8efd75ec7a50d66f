#include <string>

#include "platform/sim/manual_clock.h"
#include "platform/sim/ui_script.h"
#include "support/ui_driver.h"

namespace testsupport {

struct UiDriver::Impl {
  platform::sim::UiScript script;
};

UiDriver::UiDriver() : impl_(std::make_unique<Impl>()) {}
UiDriver::~UiDriver() = default;

void UiDriver::Park(platform::Point screen) { platform::sim::InjectMouseMove(screen); }
void UiDriver::KeyDown(uint32_t virtualKey) { platform::sim::InjectKeyDown(virtualKey); }
platform::CursorShape UiDriver::Cursor() { return platform::sim::CurrentCursorShape(); }
void UiDriver::KeyUp(uint32_t virtualKey) { platform::sim::InjectKeyUp(virtualKey); }
void UiDriver::Key(uint32_t virtualKey) { platform::sim::InjectKey(virtualKey); }
void UiDriver::Type(std::u16string_view text) {
  for (char16_t c : text) platform::sim::InjectChar(c);
}

// The loop runs a step only when the window is idle; a window that opens
// with an effect is waited for (at most 30 s).
UiDriver& UiDriver::WaitShown(std::function<platform::WindowHandle()> window) {
  impl_->script.WaitUntil(
      [window] {
        const platform::WindowHandle w = window();
        return w && platform::IsWindowShown(w);
      },
      30000);
  return *this;
}
UiDriver& UiDriver::Move(PointSource screen) {
  impl_->script.Move(std::move(screen));
  return *this;
}
UiDriver& UiDriver::Press() {
  impl_->script.Press();
  return *this;
}
UiDriver& UiDriver::Release() {
  impl_->script.Release();
  return *this;
}
UiDriver& UiDriver::Wheel(int delta) {
  impl_->script.Wheel(delta);
  return *this;
}
UiDriver& UiDriver::Wait(uint32_t milliseconds) {
  if (platform::sim::ManualClockActive())
    impl_->script.Advance(milliseconds);
  else
    impl_->script.Pause(milliseconds);
  return *this;
}
UiDriver& UiDriver::Do(std::function<void()> step) {
  impl_->script.Do(std::move(step));
  return *this;
}
void UiDriver::Start() {}
bool UiDriver::Finish() { return impl_->script.remaining() == 0; }

bool DisplayAvailable(std::string*) { return true; }

}  // namespace testsupport
