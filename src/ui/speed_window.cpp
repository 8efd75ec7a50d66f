/*
 * Runs the speed-download window, a modeless dialog in the screen's bottom-right corner. It shows
 * the percent messages it receives, switches to a failure view on a failure message, and reports
 * the user's close or cancel to its owner. Tell posts a single event with exitCode_ and hides the
 * window; told_ turns every later event into a no-op. After a failure, if nobody closes the window
 * within a minute, it reports the timeout itself.
 */
#include "ui/speed_window.h"

#include <string>

#include "base/text.h"
#include "engine/engine_window.h"
#include "platform/file.h"

namespace ui {
namespace {

constexpr int32_t kClose = 1001, kIcon = 1002, kDefaultIcon = 1003, kStatus = 1004,
                  kDoneLabel = 1005, kPercent = 1006, kFailureText = 1007, kCancel = 1008;
constexpr uint32_t kMsgPlace = 1139;
constexpr uintptr_t kFailureTimer = 10001;
constexpr uint32_t kFailureMs = 60000;

}  // namespace

// Keeps a 10-pixel gap on the right and 13 at the bottom. Example: a 300-by-120 window on a
// 1920-by-1040 work area spans 1610,907 to 1910,1027.
platform::Rect SpeedWindowPlace(const platform::Rect& workArea, platform::Size size) {
  const int right = workArea.right - 10, bottom = workArea.bottom - 13;
  return platform::Rect{right - size.width, bottom - size.height, right, bottom};
}

KSpeedDowndloadDlg::KSpeedDowndloadDlg(WindowHandle owner, std::u16string name, int eventValue,
                                       std::u16string iconPath)
    : CVuxDialogViewEx(11008),
      owner_(owner),
      name_(std::move(name)),
      iconPath_(std::move(iconPath)),
      eventValue_(eventValue) {}

KSpeedDowndloadDlg::~KSpeedDowndloadDlg() {
  // The window is destroyed only if it still exists, because the owner may already have destroyed
  // it after taking the event.
  if (window() && platform::IsAppWindow(window())) platform::DestroyAppWindow(window());
}

bool KSpeedDowndloadDlg::Open() {
  if (!Create(platform::ActiveWindow())) return false;
  return true;
}

bool KSpeedDowndloadDlg::OnInitDialog() {
  // The custom icon replaces the default only when the path is set, the file exists and the
  // control accepts it.
  if (!iconPath_.empty() && platform::FileExists(iconPath_) &&
      SetCtrlAttributeW(kIcon, "filepath", iconPath_)) {
    ShowCtrl(kIcon, true);
    ShowCtrl(kDefaultIcon, false);
  }
  // The cancel button appears only for event value 2.
  if (eventValue_ == 2) ShowCtrl(kCancel, true);
  if (!name_.empty()) SetCtrlText(kStatus, name_);
  platform::PostWindowMessage(window(), kMsgPlace, 0, 0);
  return true;
}

void KSpeedDowndloadDlg::Tell(uintptr_t event) {
  if (told_) return;
  told_ = true;
  platform::KillWindowTimer(window(), kFailureTimer);
  platform::ShowAppWindow(window(), false, false);
  // The owner destroys this window when it takes the event.
  platform::PostWindowMessage(owner_, engine::kMsgSpeedDownload, event, exitCode_);
}

void KSpeedDowndloadDlg::OnNotify(const uifw::VuxNotifyInfo& info) {
  if (info.hdr.code != uifw::kVuxnClick) return;
  // Once the failure has been shown, the close button reports a different event.
  if (info.ctrlId == kClose) Tell(failed_ ? kSpeedClosedAfterFailure : kSpeedClosed);
  if (info.ctrlId == kCancel) Tell(kSpeedCancelled);
}

intptr_t KSpeedDowndloadDlg::OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) {
  handled = true;
  switch (msg) {
    case kMsgPlace: {
      const platform::Rect r = platform::WindowRect(window());
      platform::MoveAppWindow(
          window(), SpeedWindowPlace(platform::WorkArea(), platform::Size{r.width(), r.height()}));
      platform::ShowAppWindow(window(), true, false);
      return 0;
    }
    case engine::kMsgSpeedPercent:
      SetCtrlText(kPercent, cf::text::FromAscii(std::to_string(wp) + "%"));
      return 0;
    case engine::kMsgSpeedFailed:
      // A repeated failure message changes nothing and does not restart the one-minute timer.
      if (failed_) return 0;
      failed_ = true;
      ShowCtrl(kDoneLabel, false);
      ShowCtrl(kPercent, false);
      ShowCtrl(kCancel, false);
      ShowCtrl(kFailureText, true);
      SetCtrlText(kStatus, u"安全组件初始化失败");
      exitCode_ = 2;
      platform::SetWindowTimer(window(), kFailureTimer, kFailureMs);
      return 0;
    case platform::kWmTimer:
      if (wp != kFailureTimer) break;
      Tell(kSpeedFailureTimeout);
      return 0;
    default:
      break;
  }
  handled = false;
  return 0;
}

}  // namespace ui
