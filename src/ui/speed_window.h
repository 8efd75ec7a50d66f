// The speed-download window (layout 11008): a small window at the bottom
// right of the screen that follows a download the product's software manager
// takes over, owned by the main window and talking to it through message
// 1142. It shows the percentage it is sent, turns to its failure look on a
// failure and closes itself a minute later; its close and cancel buttons
// tell the main window, which destroys it.
#pragma once

#include <cstdint>
#include <string>

#include "uifw/host.h"

namespace ui {

using platform::WindowHandle;

// Events the speed window posts to its owner (message 1142, lParam its exit
// code: 1, or 2 after a failure).
inline constexpr uintptr_t kSpeedCancelled = 1003;       // its cancel button
inline constexpr uintptr_t kSpeedClosed = 1004;          // closed while running
inline constexpr uintptr_t kSpeedFailureTimeout = 1005;  // a minute after a failure
inline constexpr uintptr_t kSpeedClosedAfterFailure = 1006;

class KSpeedDowndloadDlg : public uifw::CVuxDialogViewEx {
 public:
  // `owner` gets the events; `name` (may be empty) replaces the status text;
  // an event value of 2 shows the cancel button; the icon file is shown when
  // it can be read.
  KSpeedDowndloadDlg(WindowHandle owner, std::u16string name, int eventValue,
                     std::u16string iconPath);
  ~KSpeedDowndloadDlg() override;

  // Creates it owned by the active window and shows it at the corner;
  // false when it cannot be made.
  bool Open();
  bool failed() const { return failed_; }
  int exitCode() const { return exitCode_; }

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override;

 private:
  void Tell(uintptr_t event);

  WindowHandle owner_;
  std::u16string name_, iconPath_;
  int eventValue_;
  bool failed_ = false;
  bool told_ = false;
  int exitCode_ = 1;
};

// Where the window goes: 10 pixels in from the work area's right edge and
// 13 above its bottom edge, at its size.
platform::Rect SpeedWindowPlace(const platform::Rect& workArea, platform::Size size);

}  // namespace ui
