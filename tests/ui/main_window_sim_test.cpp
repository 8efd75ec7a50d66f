// The main window on the simulated machine with a scripted worker in place
// of the engine: it starts hidden behind its tray icon, shows the download
// and the simulated installation climbing to 99 on the manual clock, the
// success and error pages, and lets the user abort the transfer only after
// confirming. The worker posts in batches the script releases, so every step
// sees a settled window. Pictures: main_*.png.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/tray_state.h"
#include "platform/sim/ui_script.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "ui/install_path.h"
#include "ui/main_window.h"
#include "ui/recommend_pop.h"
#include "uifw/pools.h"

namespace ui {
namespace {

using platform::sim::UiScript;

// Batches of posts the script lets the worker send, one at a time; the
// script's step returns once the batch is out.
class Gate {
 public:
  void OpenAndWait(int batch) {
    std::unique_lock lock(mutex_);
    open_ = batch;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done_ >= batch; });
  }
  void Wait(int batch) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_ >= batch; });
  }
  void Done(int batch) {
    std::lock_guard lock(mutex_);
    done_ = batch;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0, done_ = 0;
};

// A worker named `name` that reports a full disk once the script opens the
// gate's first batch.
std::function<void(WorkerLink&)> DiskFullWorker(Gate& gate, std::u16string name) {
  return [&gate, name](WorkerLink& link) {
    link.Ready(name);
    link.WaitForStart();
    gate.Wait(1);
    link.Post(engine::kMsgEngineError, 261, {}, 0);
    gate.Done(1);
  };
}

class MainWindowSim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.loaded());
    platform::sim::InjectMouseMove(platform::Point{2, 2});
  }
  platform::sim::TrayIconState Tray() {
    const auto icons = platform::sim::TrayIcons();
    return icons.empty() ? platform::sim::TrayIconState{} : icons.back();
  }
  static std::u16string Text(KDetectorMainDlg& w, int32_t id) {
    const uifw::CVuxWindow* c = w.FindCtrl(id);
    return c ? c->text() : u"?";
  }
  // `nudge` moves the point a little, so that a second click soon after is
  // not taken for a double click.
  static void Click(KDetectorMainDlg& w, int32_t id, int nudge = 0) {
    const platform::Point c = w.ControlScreenCentre(id);
    platform::sim::InjectMouseMove(platform::Point{c.x + nudge, c.y + nudge});
    platform::sim::InjectButton(true, true);
    platform::sim::InjectButton(true, false);
  }
  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
  Gate gate_;
};

TEST_F(MainWindowSim, DownloadsThenInstallsAndSucceeds) {
  platform::sim::ManualClock clock;
  MainWindowOptions o;
  o.worker = [this](WorkerLink& link) {
    link.Ready(u"软件");
    link.WaitForStart();
    gate_.Wait(1);
    link.Post(engine::kMsgDownloadProgress, 20, {}, 0);
    link.Post(engine::kMsgProgressText, 0, u"Vorel 安装包", 0);
    link.Post(engine::kMsgDownloadProgress, 40, {}, 0);
    link.Post(engine::kMsgInstallProgress, 0, {}, 0);
    gate_.Done(1);
    gate_.Wait(2);
    link.Post(engine::kMsgInstallSucceeded, 0, {}, 0);
    link.Post(engine::kMsgEndRun, 0, {}, 0);
    gate_.Done(2);
  };
  KDetectorMainDlg w(o);
  UiScript script;
  script
      .Do([&] {
        // Hidden behind its tray icon, the installation already started.
        EXPECT_FALSE(platform::IsWindowShown(w.window()));
        EXPECT_EQ(platform::WindowTitle(w.window()), u"软件下载-极速安装包");
        EXPECT_EQ(Tray().tip, u"软件-极速安装包");
        EXPECT_EQ(Tray().balloonTitle, u"安装");
        EXPECT_EQ(Tray().balloonText, u"软件正在安装请勿中断");
        EXPECT_TRUE(w.IsCtrlVisible(200));
        EXPECT_FALSE(w.IsCtrlVisible(100));
        EXPECT_EQ(platform::WindowTitle(w.pathEdit()), DefaultInstallPath());
        EXPECT_TRUE(
            platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown));
      })
      .Do([&] {
        EXPECT_TRUE(platform::IsWindowShown(w.window()));
        EXPECT_TRUE(w.flags().trayRestored);
        gate_.OpenAndWait(1);
      })
      .Do([&] {
        EXPECT_EQ(Text(w, 201), u"Vorel 安装包");
        EXPECT_EQ(Text(w, 202), u"40%");
        EXPECT_EQ(Tray().tip, u"正在下载，已完成：40%");
        testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), "main_200");
      });
  // The simulated installation: 1 to 5 points every 150 ms from 40 up to 99,
  // never 100.
  std::vector<int> climb;
  for (int i = 0; i < 40; ++i) script.Advance(150).Do([&] { climb.push_back(w.installPercent()); });
  script.Do([&] {
    EXPECT_EQ(Tray().tip, u"正在安装，已完成：99%");
    gate_.OpenAndWait(2);
  });
  EXPECT_EQ(w.RunModal(0), 2);  // the worker ended the run
  ASSERT_EQ(climb.size(), 40u);
  int previous = 40;
  for (int p : climb) {
    EXPECT_GE(p - previous, p == 99 ? 0 : 1);
    EXPECT_LE(p - previous, 5);
    previous = p;
  }
  EXPECT_EQ(climb.back(), 99);
  EXPECT_TRUE(w.flags().startedByUser);
  EXPECT_TRUE(platform::sim::TrayIcons().empty());  // removed with the window
}

TEST_F(MainWindowSim, DiskFullPageAndItsButton) {
  MainWindowOptions o;
  std::vector<std::u16string> opened;
  o.openPage = [&](std::u16string_view a) { opened.emplace_back(a); };
  o.worker = DiskFullWorker(gate_, u"Vorel");
  KDetectorMainDlg w(o);
  UiScript script;
  script
      .Do([&] {
        EXPECT_TRUE(
            platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown));
      })
      .Do([&] {
        EXPECT_EQ(platform::WindowTitle(w.window()), u"Vorel-极速安装包");
        gate_.OpenAndWait(1);
      })
      .Do([&] {
        EXPECT_TRUE(w.IsCtrlVisible(500));
        EXPECT_EQ(Text(w, 507), u"硬盘空间不足，请先清理硬盘空间");
        EXPECT_EQ(Text(w, 508), u"查看教程");
        EXPECT_EQ(Tray().tip, u"空间不足，软件安装失败");
        EXPECT_EQ(Tray().balloonText, u"空间不足，软件安装失败");
        testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), "main_500");
        Click(w, 501);
      });
  EXPECT_EQ(w.RunModal(0), 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(u"help"), std::u16string::npos);
}

// The balloons' title tells what the run does: "下载" when the soft is only
// downloaded (its file is no program), else "安装"; the first balloon and a
// status balloon (a full disk) alike.
TEST_F(MainWindowSim, BalloonTitleFollowsADownloadOnlyRun) {
  struct Case {
    bool downloadOnly;
    const char16_t *title, *first;
  } cases[] = {
      {false, u"安装", u"软件正在安装请勿中断"},
      {true, u"下载", u"软件正在下载请勿中断"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downloadOnly);
    MainWindowOptions o;
    o.downloadOnly = c.downloadOnly;
    Gate gate;
    o.worker = DiskFullWorker(gate, u"软件");
    KDetectorMainDlg w(o);
    UiScript script;
    script
        .Do([&] {
          EXPECT_EQ(Tray().balloonTitle, c.title);
          EXPECT_EQ(Tray().balloonText, c.first);
          gate.OpenAndWait(1);
        })
        .Do([&] {
          EXPECT_EQ(Tray().balloonTitle, c.title);
          EXPECT_EQ(Tray().balloonText, u"空间不足，软件安装失败");
          platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
        });
    EXPECT_EQ(w.RunModal(0), 2);
  }
}

// The path editor is made with the framework's default font (the face the
// pool chose from the machine's fonts), not a face of its own.
TEST_F(MainWindowSim, PathEditorWearsTheFrameworksDefaultFont) {
  const std::u16string face = uifw::FontFace();
  uifw::SetBaseFont(u"宋体", -12);
  MainWindowOptions o;
  o.worker = [](WorkerLink& link) { link.Ready(u"软件"); };
  KDetectorMainDlg w(o);
  platform::FontSpec font;
  UiScript script;
  script.Do([&] {
    font = platform::sim::EditFontOf(w.pathEdit());
    platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
  });
  EXPECT_EQ(w.RunModal(0), 2);
  EXPECT_EQ(font.face, u"宋体");
  EXPECT_EQ(font, uifw::FontForCode(0, false));
  uifw::SetBaseFont(face, -12);
}

// While the product waits for its restart (its KNeedReboot key), leaving the
// window shows the restart notice: the close request (with the install logo
// in scene 2) ends the window at once, "完成" (401) shows it after ending.
// A failed installation's button opens the customer-service chat.
TEST_F(MainWindowSim, RestartNoticeOnLeavingAndTheChatAfterAFailedInstallation) {
  struct Case {
    const char* name;
    bool rebootPending;
    int scene;
    uint32_t endMessage;  // what the worker posts before the click
    int32_t click;
    std::vector<bool> notices;  // logo flag of each notice shown
    int chats;
  };
  const Case cases[] = {
      {"close while downloading, scene 2", true, 2, 0, 1, {true}, 0},
      {"close while downloading, scene 0", true, 0, 0, 1, {false}, 0},
      {"finish button after success", true, 2, engine::kMsgInstallSucceeded, 401, {false}, 0},
      {"finish button, no restart waiting", false, 0, engine::kMsgInstallSucceeded, 401, {}, 0},
      {"failed installation: the chat", false, 0, engine::kMsgInstallFailed, 501, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RegKey key;
    if (c.rebootPending)
      ASSERT_EQ(
          key.Create(platform::RegRoot::LocalMachine, u"SOFTWARE\\halvane\\Antivirus\\KNeedReboot"),
          0);
    MainWindowOptions o;
    o.scene = c.scene;
    std::vector<bool> notices;
    int chats = 0;
    std::vector<std::u16string> pages;
    o.restartNotice = [&](platform::WindowHandle, bool logo) { notices.push_back(logo); };
    o.openChat = [&](std::u16string_view a) {
      ++chats;
      EXPECT_EQ(std::u16string(a), CustomerServiceAddress());
    };
    o.openPage = [&](std::u16string_view a) { pages.emplace_back(a); };
    o.confirmExit = [](platform::WindowHandle, bool) { return 0; };  // never asked here
    Gate gate;
    o.worker = [&gate, &c](WorkerLink& link) {
      link.Ready(u"Vorel");
      link.WaitForStart();
      gate.Wait(1);
      if (c.endMessage) link.Post(c.endMessage, 0, {}, 0);
      gate.Done(1);
    };
    KDetectorMainDlg w(o);
    UiScript script;
    script
        .Do([&] {
          platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown);
        })
        .Do([&] { gate.OpenAndWait(1); })
        .Do([&] { Click(w, c.click); });
    EXPECT_EQ(w.RunModal(0), 0);
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(chats, c.chats);
    EXPECT_TRUE(pages.empty());
    EXPECT_FALSE(w.flags().exitConfirmed || w.flags().exitDeclined);
    if (c.rebootPending)
      platform::DeleteRegKey(platform::RegRoot::LocalMachine,
                             u"SOFTWARE\\halvane\\Antivirus\\KNeedReboot");
  }
}

// The speed-download window: the engine's events make it (plain look only,
// once) with its name and cancel button; it follows the statuses; closing it
// while running keeps the main window with a balloon of the last percentage;
// a failure closes it after a minute and ends the main window; its cancel
// button also cancels the transfer. Each of its events is reported.
TEST_F(MainWindowSim, SpeedWindowEventsAndItsFailureCountdown) {
  struct Report {
    std::u16string text;
    int value, first, second;
    bool operator==(const Report&) const = default;
  };
  enum class Ending { kClose, kFailure, kCancel };
  struct Case {
    const char* name;
    int variant;
    Ending ending;
    int result;  // of the main window; -1: still open, ended by the test
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"closed while running", 0, Ending::kClose, -1, {{u"Vorel", 7, 1, 2}}},
      {"a failure, then a minute", 0, Ending::kFailure, 0, {{u"Vorel", 7, 2, 3}}},
      {"cancelled", 0, Ending::kCancel, 0, {{u"Vorel", 7, 1, 1}}},
      {"another look: no window", 1, Ending::kClose, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::sim::ManualClock clock;
    MainWindowOptions o;
    o.variant = c.variant;
    std::vector<Report> reports;
    o.reportText = [&](std::u16string_view t, int v, int f, int n) {
      reports.push_back({std::u16string(t), v, f, n});
    };
    Gate gate;
    o.worker = [&gate, &c](WorkerLink& link) {
      link.Ready(u"Vorel");
      link.WaitForStart();
      gate.Wait(1);
      link.Post(engine::kMsgSpeedDownload, engine::kSpeedTitle, u"安全组件下载中", 0);
      link.Post(engine::kMsgSpeedDownload, engine::kSpeedRsValue, {}, 7);
      link.Post(engine::kMsgSpeedDownload, engine::kSpeedPopValue, {}, 2);
      link.Post(engine::kMsgSpeedDownload, engine::kSpeedPopValue, {}, 2);  // a second: nothing
      link.Post(engine::kMsgDownloadProgress, 30, {}, 0);
      if (c.ending == Ending::kFailure) link.Post(engine::kMsgEngineError, 2, {}, 0);
      gate.Done(1);
    };
    KDetectorMainDlg w(o);
    UiScript script;
    std::u16string status, percent;
    script.Do([&] { gate.OpenAndWait(1); });
    script.Do([&] {
      KSpeedDowndloadDlg* speed = w.speedWindow();
      if (c.variant != 0) {
        EXPECT_EQ(speed, nullptr);
        return;
      }
      ASSERT_NE(speed, nullptr);
      EXPECT_TRUE(platform::IsWindowShown(speed->window()));
      const platform::Rect r = platform::WindowRect(speed->window());
      EXPECT_EQ(r, SpeedWindowPlace(platform::WorkArea(), {380, 120}));
      // The event value 2 gives a cancel button (gone after a failure).
      EXPECT_EQ(speed->IsCtrlVisible(1008), c.ending != Ending::kFailure);
      status = speed->FindCtrl(1004)->text();
      percent = speed->FindCtrl(1006)->text();
      testsupport::SaveScreenshot(platform::CaptureWindowPixels(speed->window()),
                                  c.ending == Ending::kFailure ? "speed_failed" : "speed_running");
      if (c.ending == Ending::kFailure) {
        EXPECT_TRUE(speed->failed());
        EXPECT_TRUE(speed->IsCtrlVisible(1007));
        EXPECT_FALSE(speed->IsCtrlVisible(1008));
      }
    });
    if (c.ending == Ending::kFailure) {
      script.Advance(59000).Do(
          [&] { EXPECT_NE(w.speedWindow(), nullptr) << "not before the minute"; });
      script.Advance(1000);
    } else if (c.variant == 0) {
      script.Do([&] {
        const platform::Point p =
            w.speedWindow()->ControlScreenCentre(c.ending == Ending::kCancel ? 1008 : 1001);
        platform::sim::InjectMouseMove(p);
        platform::sim::InjectButton(true, true);
        platform::sim::InjectButton(true, false);
      });
    }
    if (c.result < 0) {
      script.Do([&] {
        EXPECT_EQ(w.speedWindow(), nullptr);
        EXPECT_TRUE(platform::IsAppWindow(w.window())) << "the main window stays";
        if (c.variant == 0) EXPECT_EQ(Tray().balloonText, u"正在初始化安全组件，已完成30%");
        platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
      });
    }
    const int result = w.RunModal(0);
    EXPECT_EQ(result, c.result < 0 ? 2 : c.result);
    EXPECT_EQ(reports, c.reports);
    if (c.variant == 0) {
      EXPECT_EQ(status, c.ending == Ending::kFailure ? u"安全组件初始化失败" : u"安全组件下载中");
      if (c.ending != Ending::kFailure) EXPECT_EQ(percent, u"30%");
    }
  }
}

// The recommendation pop-up runs on the window's thread while the worker
// waits for its answer: its button (1), its close button (2), or nothing for
// 30 seconds of test time (3). It sits at the work area's bottom-right
// corner without taking the focus.
TEST_F(MainWindowSim, RecommendationPopUpAnswersTheWaitingWorker) {
  std::ifstream host(std::string(ZENTREL_SOURCE_DIR) + "/res/channels/sample/install_res/100.png",
                     std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(host), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(png.empty());
  ASSERT_EQ(platform::WriteWholeFile(u"C:\\RecommdPopBackground.png", png), 0);
  struct Case {
    const char* name;
    int32_t click;  // 0: none
    int answer;
  };
  const Case cases[] = {{"accepted", 2003, 1}, {"closed", 2002, 2}, {"ignored", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::sim::ManualClock clock;
    MainWindowOptions o;
    o.recommendButtonText = u"马上试试";
    bool asked = false;
    o.recommend = [&asked](WindowHandle parent, const std::u16string& background,
                           const std::u16string& buttonText) {
      asked = true;
      KRecommendPopDlg pop(background, buttonText);
      return pop.RunModal(parent);
    };
    std::atomic<int> answer{-1};
    o.worker = [&answer](WorkerLink& link) {
      link.Ready(u"Vorel");
      link.WaitForStart();
      answer = link.Ask(u"推荐", u"C:\\RecommdPopBackground.png");
      link.Post(engine::kMsgEndRun, 0, {}, 0);
    };
    KDetectorMainDlg w(o);
    UiScript script;
    const platform::Rect place = RecommendPopPlace(platform::WorkArea(), {387, 512});
    script.WaitUntil([&] { return asked; }, 5000).Do([&] {
      EXPECT_EQ(answer, -1) << "the worker waits";
      testsupport::SaveScreenshot(platform::sim::DesktopPicture(), "recommend_pop");
    });
    if (c.click == 2003)
      script.Click([&] { return platform::Point{place.left + 193, place.top + 458}; });
    if (c.click == 2002)
      script.Click([&] { return platform::Point{place.right - 15, place.top + 15}; });
    if (c.click == 0) script.Advance(29999).Do([&] { EXPECT_EQ(answer, -1); }).Advance(1);
    script.WaitUntil([&] { return answer != -1; }, 5000).WaitPosted(2000);
    EXPECT_EQ(w.RunModal(0), 2);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(MainWindowSim, ClosingAbortsTheTransferOnlyWhenConfirmed) {
  MainWindowOptions o;
  std::vector<int> answers = {2, 1};  // first "stay", then "close"
  o.confirmExit = [&](WindowHandle, bool) {
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  std::atomic<bool> aborted{false};
  o.worker = [&](WorkerLink& link) {
    link.Ready(u"软件");
    link.WaitForStart();
    link.SetPartCount(0);  // no parts counts as one
    // A transfer that goes on until the callback says stop (at most 10 s).
    for (int i = 0; i < 1000 && !aborted; ++i) {
      if (link.OnProgress(1000, 0.001 * (i % 1000), 0) != 0) aborted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  KDetectorMainDlg w(o);
  UiScript script;
  script
      .Do([&] { platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown); })
      .Do([&] { Click(w, 1); })
      .Do([&] {
        EXPECT_TRUE(w.flags().exitDeclined);
        EXPECT_FALSE(aborted);
        EXPECT_TRUE(platform::IsAppWindow(w.window()));
        Click(w, 1, 4);
      });
  EXPECT_EQ(w.RunModal(0), 0);
  EXPECT_TRUE(w.flags().exitConfirmed);
  for (int i = 0; i < 200 && !aborted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(aborted);
}

TEST_F(MainWindowSim, PathErrorsShowTheirReasonBetweenTheLinks) {
  MainWindowOptions o;
  o.worker = [](WorkerLink& link) { link.Ready(u"软件"); };
  KDetectorMainDlg w(o);
  UiScript script;
  script
      .Do([&] {
        platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown);
        w.ShowCtrl(200, false);
        w.ShowCtrl(100, true);
        platform::SetWindowTitle(w.pathEdit(), u"C:\\a?b");  // the edit box tells the window
      })
      .Do([&] {
        EXPECT_TRUE(w.IsCtrlVisible(153));
        EXPECT_TRUE(w.IsCtrlVisible(150));
        EXPECT_TRUE(w.FindCtrl(101)->IsDisabled());
        const platform::Rect text = w.FindCtrl(153)->rect(), link = w.FindCtrl(150)->rect();
        EXPECT_EQ(text.right, link.left);
        EXPECT_EQ(link.width(), 70);
        // Centred as a pair between the licence link and the custom link.
        const int left = w.FindCtrl(160)->rect().right, right = w.FindCtrl(102)->rect().left;
        EXPECT_LE(std::abs((text.left - left) - (right - link.right)), 1);
        testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), "main_100_error3");
        Click(w, 150);  // restore the default
      })
      .Do([&] {
        EXPECT_EQ(platform::WindowTitle(w.pathEdit()), DefaultInstallPath());
        EXPECT_FALSE(w.IsCtrlVisible(153));
        EXPECT_FALSE(w.FindCtrl(101)->IsDisabled());
        Click(w, 102);  // the custom area opens: the window grows
      })
      .Do([&] {
        EXPECT_TRUE(w.customAreaOpen());
        EXPECT_EQ(platform::ClientSize(w.window()).height, 314 + 50);
        EXPECT_EQ(w.flags().uiFlags & 1, 1);
        platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
      });
  EXPECT_EQ(w.RunModal(0), 2);
}

TEST_F(MainWindowSim, StatusesOnlyMoveForwardAndTheWindowClosesItself) {
  platform::sim::ManualClock clock;
  MainWindowOptions o;
  o.autoClose = true;
  o.delaySeconds = 2;
  o.imageCount = 3;
  o.worker = [this](WorkerLink& link) {
    link.Ready(u"软件");
    link.WaitForStart();
    gate_.Wait(1);
    link.Post(engine::kMsgInstallProgress, 0, {}, 0);
    gate_.Done(1);
    gate_.Wait(2);
    link.Post(engine::kMsgDownloadProgress, 30, {}, 0);  // late: the tip stays
    gate_.Done(2);
  };
  KDetectorMainDlg w(o);
  std::vector<std::u16string> banners;
  auto banner = [&] { return w.FindCtrl(3)->Describe(); };
  UiScript script;
  script
      .Do([&] { platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown); })
      .Do([&] { gate_.OpenAndWait(1); })
      .Advance(150)
      .Do([&] { gate_.OpenAndWait(2); })
      .Do([&] {
        EXPECT_EQ(Tray().tip.rfind(u"正在安装，已完成：", 0), 0u)
            << std::string(Tray().tip.begin(), Tray().tip.end());
        EXPECT_TRUE(platform::IsWindowShown(w.window()));
      })
      // Two seconds after the start the window hides; the work goes on.
      .Advance(1850)
      .Do([&] { EXPECT_FALSE(platform::IsWindowShown(w.window())); })
      // Three banners turn every five seconds.
      .Advance(3000)
      .Do([&] { EXPECT_NE(banner().find("mainbg_banner1"), std::string::npos) << banner(); })
      .Advance(5000)
      .Do([&] { EXPECT_NE(banner().find("mainbg_banner2"), std::string::npos) << banner(); })
      .Advance(5000)
      .Do([&] {
        EXPECT_NE(banner().find("mainbg_banner0"), std::string::npos) << banner();
        platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
      });
  EXPECT_EQ(w.RunModal(0), 2);
}

TEST_F(MainWindowSim, AWorkerThatFailsOrOutlivesTheWindowLeavesNothingBehind) {
  {
    // It throws before it is ready: the window does not wait for it.
    MainWindowOptions o;
    o.worker = [](WorkerLink&) { throw std::runtime_error("engine failed"); };
    KDetectorMainDlg w(o);
    UiScript script;
    script.Do([&] {
      EXPECT_EQ(platform::WindowTitle(w.window()), u"软件下载-极速安装包");
      platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
    });
    EXPECT_EQ(w.RunModal(0), 2);
  }
  // It ends the run, then sends texts the window never reads, and goes on
  // after the window has given up waiting for it: its texts stay in the link
  // (freed with it), and a text for a window that is gone is dropped at once.
  std::atomic<bool> posted{false};
  size_t pendingAfter = 99;
  {
    MainWindowOptions o;
    o.worker = [&](WorkerLink& l) {
      l.Ready(u"软件");
      l.WaitForStart();
      l.Post(engine::kMsgEndRun, 0, {}, 0);
      for (int i = 0; i < 3; ++i) l.Post(engine::kMsgProgressText, 0, u"包", 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // longer than the window waits
      l.Post(engine::kMsgProgressText, 0, u"迟到", 0);
      pendingAfter = l.pendingTexts();
      posted = true;
    };
    KDetectorMainDlg w(o);
    EXPECT_EQ(w.RunModal(0), 2);
  }
  for (int i = 0; i < 300 && !posted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(posted);
  EXPECT_EQ(pendingAfter, 3u);  // the late one was not kept
}

TEST_F(MainWindowSim, CustomerServiceAddressOnlyFromAWebAddress) {
  const std::u16string exe = platform::ExecutablePath();
  const std::u16string folder = exe.substr(0, exe.find_last_of(u'\\') + 1);
  // Every folder down to data\ beside the installer.
  for (size_t at = folder.find(u'\\', 3); at != std::u16string::npos;
       at = folder.find(u'\\', at + 1))
    platform::MakeDirectory(folder.substr(0, at));
  platform::MakeDirectory(folder + u"data");
  ASSERT_TRUE(platform::DirectoryExists(folder + u"data"));
  const std::u16string file = folder + u"data\\operation_contact.dat";
  struct Row {
    const char* content;
    bool taken;
  } rows[] = {
      {"[FeedBack]\nMarketQQLink=https://chat.example.invalid/x\n", true},
      {"[FeedBack]\nMarketQQLink=HTTP://chat.example.invalid/x\n", true},
      {"[FeedBack]\nMarketQQLink=C:\\Users\\test\\Downloads\\evil.exe\n", false},
      {"[FeedBack]\nMarketQQLink=file:///C:/evil.exe\n", false},
      {"[Other]\nMarketQQLink=https://chat.example.invalid/x\n", false},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(platform::WriteWholeFile(file, r.content), 0);
    const std::u16string address = CustomerServiceAddress();
    EXPECT_EQ(address.find(u"chat.example.invalid") != std::u16string::npos, r.taken) << r.content;
    EXPECT_TRUE(address.rfind(u"http", 0) == 0 || address.rfind(u"HTTP", 0) == 0) << r.content;
  }
}

}  // namespace
}  // namespace ui
