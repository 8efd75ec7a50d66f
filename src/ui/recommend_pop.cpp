/*
 * Runs the recommendation pop-up as a modal dialog whose answer is one of the kRecommend codes.
 * OnInitDialog loads the picture and the button text, arms the timeout and posts a placing
 * message. OnMessage handles that message by moving the window to the work area's bottom-right
 * corner at its own size and showing it without activation. The timer ends the run as timed out.
 */
#include "ui/recommend_pop.h"

namespace ui {
namespace {

constexpr int32_t kPicture = 2001, kClose = 2002, kButton = 2003, kButtonText = 20030;
constexpr uint32_t kMsgPlace = 1139;
constexpr uintptr_t kTimeoutTimer = 1;
constexpr uint32_t kTimeoutMs = 30000;

}  // namespace

// Example: a 1920-by-1040 work area and a 300-by-200 window give left 1620, top 840, right 1920
// and bottom 1040.
platform::Rect RecommendPopPlace(const platform::Rect& workArea, platform::Size size) {
  return platform::Rect{workArea.right - size.width, workArea.bottom - size.height, workArea.right,
                        workArea.bottom};
}

KRecommendPopDlg::KRecommendPopDlg(std::u16string background, std::u16string buttonText)
    : CVuxDialogImpl(11005),
      background_(std::move(background)),
      buttonText_(std::move(buttonText)) {}

bool KRecommendPopDlg::OnInitDialog() {
  // Shown by its own placing, without taking the focus.
  SetBringToFront(false);
  // Placing is posted so that it runs after the modal run has created the window and can read its
  // real size.
  platform::PostWindowMessage(window(), kMsgPlace, 0, 0);
  view().SetCtrlAttributeW(kPicture, "filepath", background_);
  if (!buttonText_.empty()) view().SetCtrlText(kButtonText, buttonText_);
  platform::SetWindowTimer(window(), kTimeoutTimer, kTimeoutMs);
  return true;
}

void KRecommendPopDlg::OnNotify(const uifw::VuxNotifyInfo& info) {
  if (info.hdr.code != uifw::kVuxnClick) return;
  if (info.ctrlId == kButton) EndModal(kRecommendAccepted);
  if (info.ctrlId == kClose) EndModal(kRecommendClosed);
}

void KRecommendPopDlg::OnCommand(uint32_t id) {
  if (id == platform::kIdCancel) EndModal(kRecommendClosed);
}

intptr_t KRecommendPopDlg::OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) {
  handled = true;
  if (msg == kMsgPlace) {
    const platform::Rect r = platform::WindowRect(window());
    platform::MoveAppWindow(
        window(), RecommendPopPlace(platform::WorkArea(), platform::Size{r.width(), r.height()}));
    platform::ShowAppWindow(window(), true, false);
    return 0;
  }
  if (msg == platform::kWmTimer && wp == kTimeoutTimer) {
    platform::KillWindowTimer(window(), kTimeoutTimer);
    EndModal(kRecommendTimedOut);
    return 0;
  }
  handled = false;
  return 0;
}

}  // namespace ui
