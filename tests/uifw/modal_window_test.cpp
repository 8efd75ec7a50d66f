// The confirmation box (layout 11003) as a real modal window: the pointer
// hovers, presses and releases "确定", then the close button, and the
// application hears the same notifications and gets the same result on the
// simulated machine and under Windows. Screenshots of the button's normal,
// hover and pressed looks land in build/screenshots (and .../wine).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/builtin_ui.h"
#include "support/ui_driver.h"
#include "uifw/host.h"
#include "uifw/pools.h"

namespace {

using platform::Point;
using platform::WindowHandle;

class ConfirmBox : public uifw::CVuxDialogImpl {
 public:
  ConfirmBox() : CVuxDialogImpl(11003) {}
  std::vector<std::string> notes;
  // Set by the script once the box is shown and the pointer rests on its
  // background: what a window hears as it appears depends on where the
  // system last saw the pointer (Wine replays the last position its thread
  // knew), so the comparison starts from there.
  std::atomic<bool> recording{false};

 protected:
  bool OnInitDialog() override {
    view().SetCtrlText(1003, u"关闭后会中断软件安装流程，");
    view().SetCtrlText(1004, u"是否关闭？");
    view().ShowCtrl(1004, true);
    view().ShowCtrl(1008, true);
    view().ShowCtrl(1010, true);
    return true;
  }
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    if (!recording) return;
    std::string line = std::to_string(info.hdr.code) + ":" + std::to_string(info.ctrlId);
    if (info.ctrlClass && *info.ctrlClass) line += std::string(":") + info.ctrlClass;
    // Hover comes with every move; the test compares what changes.
    if (notes.empty() || notes.back() != line) notes.push_back(line);
    if (info.hdr.code == uifw::kVuxnClick && info.ctrlId == 1008) EndModal(platform::kIdOk);
    if (info.hdr.code == uifw::kVuxnClick && info.ctrlId == 1000) EndModal(platform::kIdCancel);
  }
};

using ModalWindow = testsupport::UiWindowTest;

// A pixel of the button's face away from its caption.
uint32_t ButtonFace(const platform::Pixmap& shot, const uifw::CVuxWindow* button) {
  if (!button || shot.width == 0) return 0;
  const platform::Rect& r = button->rect();
  return shot.At(r.left + 6, r.top + r.height() / 2) | 0xFF000000;
}

TEST_F(ModalWindow, ConfirmBoxButtonsNotifyAndEndTheRun) {
  ConfirmBox box;
  uint32_t normal = 0, hover = 0, pressed = 0;
  auto view = [&] { return box.view().window(); };
  auto snap = [&](const char* name, uint32_t& face) {
    const platform::Pixmap shot = platform::CaptureWindowPixels(view());
    testsupport::SaveScreenshot(shot, std::string("11003_ok_") + name);
    face = ButtonFace(shot, box.view().FindCtrl(1008));
  };
  // Each run starts with the pointer away from where the box appears.
  testsupport::UiDriver::Park(Point{3, 3});
  testsupport::UiDriver ok;
  auto background = [&] { return platform::ClientToScreen(view(), Point{60, 120}); };
  ok.WaitShown(view)
      .Move(background)
      .Do([&] { box.recording = true; })
      .Do([&] { snap("normal", normal); })
      .Move([&] { return box.view().ControlScreenCentre(1008); })
      .Do([&] { snap("hover", hover); })
      .Press()
      .Do([&] { snap("pressed", pressed); })
      .Release();
  ok.Start();
  const int first = box.RunModal(0);
  EXPECT_TRUE(ok.Finish());
  EXPECT_EQ(first, 1);
  // Hover on the button, then leaving the body (a control without id) that
  // was hovered before, the press and the click.
  EXPECT_EQ(box.notes, (std::vector<std::string>{"3:1008", "4:0", "7:1008", "1:1008:dlgbtn"}));
  // The button's skin is drawn with its raw state: 0 normal, 1 hovered, 3
  // hovered and pressed, which the three-face skin wraps to its first face
  // (never a pale disabled one). Skin pixels, not text: the same on both
  // platforms.
  EXPECT_EQ(normal, 0xFF2882F1u);
  EXPECT_EQ(hover, 0xFF4A97F5u);
  EXPECT_EQ(pressed, 0xFF2882F1u);

  box.notes.clear();
  box.recording = false;
  testsupport::UiDriver::Park(Point{3, 3});
  testsupport::UiDriver close;
  close.WaitShown(view)
      .Move(background)
      .Do([&] { box.recording = true; })
      .Move([&] { return box.view().ControlScreenCentre(1000); })
      .Press()
      .Release();
  close.Start();
  const int second = box.RunModal(0);
  EXPECT_TRUE(close.Finish());
  EXPECT_EQ(second, 2);
  EXPECT_EQ(box.notes, (std::vector<std::string>{"3:1000", "4:0", "7:1000", "1:1000:imgbtn"}));
  EXPECT_FALSE(platform::IsAppWindow(box.window()));
}

}  // namespace
