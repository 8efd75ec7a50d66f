// Drives the pointer while a window runs on the test's thread, the same way
// on both platforms: on the simulated machine through the window manager's
// input script (each step when the window's loop is idle); on Windows from a
// thread of its own that moves and presses the real pointer with SendInput
// (under the virtual display) and gives the window time to catch up after
// each step. Checks and screenshots in `Do` steps must only read what the
// window shows (on Windows they run on the driver's thread).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "support/builtin_ui.h"

namespace testsupport {

class UiDriver {
 public:
  using PointSource = std::function<platform::Point()>;

  UiDriver();
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  // Puts the pointer at a screen point now, before any window shows.
  static void Park(platform::Point screen);
  // Keyboard input now, to the focus: a key held down (Ctrl, say) and let
  // go, a key pressed and released, and typed text.
  static void KeyDown(uint32_t virtualKey);
  static void KeyUp(uint32_t virtualKey);
  static void Key(uint32_t virtualKey);
  static void Type(std::u16string_view text);
  // The cursor the windows set last (on Windows, the calling thread's: ask
  // from the window's thread), as far as it is one of the known shapes.
  static platform::CursorShape Cursor();
  // Waits (at most 30 s) for the window the source names to be shown.
  UiDriver& WaitShown(std::function<platform::WindowHandle()> window);
  UiDriver& Move(PointSource screen);
  UiDriver& Press();
  UiDriver& Release();
  // A wheel turn at the pointer (120 is one notch away from the user).
  UiDriver& Wheel(int delta);
  // Lets `milliseconds` pass: the manual clock moves on when the simulated
  // machine has one (else real time, as on Windows).
  UiDriver& Wait(uint32_t milliseconds);
  UiDriver& Do(std::function<void()> step);

  // Starts carrying out the steps (before the window's loop runs).
  void Start();
  // Waits for the driver to finish; true when every step ran.
  bool Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// False (with the reason in `why`) when windows cannot be shown here: under
// Wine without a display.
bool DisplayAvailable(std::string* why);

// A test with real windows over the built-in resources and tables; skipped
// where windows cannot be shown.
class UiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!DisplayAvailable(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(tables_.loaded());
  }
  BuiltInUi ui_;
  BuiltInUiTables tables_;
};

}  // namespace testsupport
