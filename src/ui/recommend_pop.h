// The recommendation pop-up (layout 11005): a picture with a button at the
// bottom right of the screen, offering a recommended program while the
// product installs. It shows itself without taking the focus and ends on
// its button (1), its close button (2) or after 30 seconds (3). Only a click
// on the button accepts: Escape and Alt+F4 close it (2), Enter does nothing.
#pragma once

#include <string>

#include "uifw/host.h"

namespace ui {

inline constexpr int kRecommendAccepted = 1;
inline constexpr int kRecommendClosed = 2;
inline constexpr int kRecommendTimedOut = 3;

class KRecommendPopDlg : public uifw::CVuxDialogImpl {
 public:
  KRecommendPopDlg(std::u16string background, std::u16string buttonText);

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;
  void OnCommand(uint32_t id) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override;

 private:
  std::u16string background_, buttonText_;
};

// Its place: the right and bottom edges on the work area's.
platform::Rect RecommendPopPlace(const platform::Rect& workArea, platform::Size size);

}  // namespace ui
