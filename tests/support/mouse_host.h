// A window host for driving the mouse rules without a window: it keeps the
// capture it is given and notes the clicks (and moved real windows) it is
// told of as "code:id:class"; the rest it ignores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uifw/controls.h"
#include "uifw/mouse_router.h"

namespace testsupport {

class NotingMouseHost : public uifw::IMouseHost {
 public:
  std::vector<std::string> notes;
  bool capture = false;

  void Notify(const uifw::VuxNotify& n) override {
    if (n.code == uifw::kVuxnClick || n.code == uifw::kVuxnRealWndMovedCode)
      notes.push_back(std::to_string(n.code) + ":" + std::to_string(n.ctrlId) + ":" + n.ctrlClass);
  }
  void TrackMouseLeave() override {}
  void SetCapture(bool c) override { capture = c; }
  bool HasCapture() const override { return capture; }
  void TakeFocus() override {}
  void DragWindow() override {}
  bool CanDrag() const override { return true; }
  void ToggleMaximize() override {}
  void OpenHref(std::u16string_view) override {}
  void SetTip(std::u16string_view) override {}
};

}  // namespace testsupport
