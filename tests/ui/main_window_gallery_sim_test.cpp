// Every state of the main window and its boxes as pictures for review
// (build/screenshots/gallery_*.png): page 100 with each of the five path
// errors, the download, success, the three error entries and the restart
// notice (the exit confirmation is msgbox_exit.png), with the tray tips met on
// the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/tray_state.h"
#include "platform/sim/ui_script.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "ui/install_path.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace ui {
namespace {

using platform::sim::UiScript;

class MainWindowGallery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tables_.loaded()); }
  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
};

void Shot(KDetectorMainDlg& w, const std::string& name) {
  testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), "gallery_" + name);
}

void Post(KDetectorMainDlg& w, uint32_t message, uintptr_t wparam) {
  platform::PostWindowMessage(w.window(), message, wparam, 0);
}

TEST_F(MainWindowGallery, EveryPageAndItsTrayTip) {
  MainWindowOptions o;
  o.worker = [](WorkerLink& link) { link.Ready(u"软件"); };
  o.openPage = [](std::u16string_view) {};
  KDetectorMainDlg w(o);
  std::vector<std::u16string> tips;
  auto tip = [&] { tips.push_back(w.trayTip()); };
  UiScript script;
  script.Do([&] {
    platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown);
    w.ShowCtrl(200, false);
    w.ShowCtrl(100, true);
  });
  for (int code = 1; code <= 5; ++code) {
    script.Do([&w, code] { Post(w, engine::kMsgPathChecked, static_cast<uintptr_t>(code)); })
        .Do([&w, code] {
          EXPECT_TRUE(w.IsCtrlVisible(150 + code));
          Shot(w, "100_error" + std::to_string(code));
        });
  }
  script
      .Do([&] {
        Post(w, engine::kMsgPathChecked, 0);
        Shot(w, "100");
        w.ShowCtrl(100, false);
        w.ShowCtrl(200, true);
        Post(w, engine::kMsgDownloadProgress, 25);
      })
      .Do([&] {
        tip();
        Shot(w, "200_download");
        Post(w, engine::kMsgInstallProgress, 0);
      })
      .Do([&] { Post(w, engine::kMsgEngineError, 1); })
      .Do([&] {
        tip();
        Shot(w, "500_entry0");
        Post(w, engine::kMsgInstallFailed, 0);
      })
      .Do([&] {
        tip();
        Shot(w, "500_entry2");
        Post(w, engine::kMsgEngineError, 261);
      })
      .Do([&] {
        tip();
        Shot(w, "500_entry3");
        w.ShowCtrl(500, false);
        w.ShowCtrl(507, false);
        Post(w, engine::kMsgInstallSucceeded, 0);
      })
      .Do([&] {
        tip();
        Shot(w, "400_success");
        Post(w, engine::kMsgEndRun, 0);
      });
  EXPECT_EQ(w.RunModal(0), 2);
  // Tips only move forward by status type: success (type 5) after the disk
  // full status (type 7) leaves the disk-full tip.
  EXPECT_EQ(tips,
            (std::vector<std::u16string>{u"正在下载，已完成：25%", u"下载失败", u"安装失败",
                                         u"空间不足，软件安装失败", u"空间不足，软件安装失败"}));
}

TEST_F(MainWindowGallery, RestartNotice) {
  // The boxes end themselves when the script has taken their picture.
  class Box : public KNewMsgbox {
   public:
    using KNewMsgbox::KNewMsgbox;

   protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override {
      if (msg != platform::kWmTimer || wp != 9) {
        const intptr_t r = KNewMsgbox::OnMessage(msg, wp, lp, handled);
        // Its picture once the opening effect has shown it.
        if (msg == engine::kMsgAnimationShown) platform::SetWindowTimer(window(), 9, 50);
        return r;
      }
      handled = true;
      testsupport::SaveScreenshot(platform::CaptureWindowPixels(view().window()),
                                  "gallery_restart_notice");
      EndModal(0);
      return 0;
    }
  };
  Box box(RestartNoticeArgs(false));
  EXPECT_EQ(box.RunModal(0), 0);
}

}  // namespace
}  // namespace ui
