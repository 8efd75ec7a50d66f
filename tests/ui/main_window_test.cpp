// The main window's layout (11001) as a real top-level window beside its
// tray icon: the host lays out the same control tree on both platforms (text
// measured by each platform's fonts, so content-sized controls may differ by
// a few pixels), the window shows the banner, footer and start button where
// the off-screen render has them, and the screen with the tray is saved for
// review (build/screenshots/desktop_11001.png, and .../wine/).
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "support/ui_driver.h"
#include "uifw/host.h"
#include "uifw/host_geometry.h"
#include "uifw/pools.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using platform::Point;
using platform::WindowHandle;

// What 11001 holds once shown at 458 × 314 (page 100): the sections fill
// the window (the header is "full"), page 100 shown, the other pages hidden.
constexpr char kExpectedTree[] = R"(layer 458x314
  header rect=0,0,458,314
    img id=3 rect=0,0,458,224 skin=mainbg_banner0
    dlg id=601 rect=0,224,458,314 class=footer_white
    storageimage id=604 rect=199,90,259,150 hidden
    img id=605 rect=199,90,259,150 hidden skin=soft_default_icon
    text id=606 rect=30,160,428,190 hidden class=razor_varover_titlt
    img id=610 rect=169,85,289,205 hidden skin=scene5_bg_animation
    img id=611 rect=193,109,265,181 hidden skin=scene5_icon_frame
    storageimage id=612 rect=201,117,257,173 hidden
    img id=613 rect=201,117,257,173 hidden skin=soft_default_icon
    text id=614 rect=0,226,0,226 hidden class=scene5_text_soft_inst
    richtext2 id=615 rect=79,224,379,252 hidden
    dlg id=700 rect=0,282,458,306 hidden
      text id=701 rect=20,282,159,306 class=version_text_right
      text id=702 rect=169,282,299,306 class=version_text
      link id=703 rect=309,282,438,306 class=link_grey text="隐私政策"
    dlg id=100 rect=0,224,458,314
      dlgbtnEx2 id=101 rect=139,238,319,282 class=btn_quick_install_ex onlydrawchild
        text rect=139,238,319,282 class=btn_text_white_big text="极速安装"
      link id=160 rect=20,296,80,312 class=link_grey text="许可协议"
      link id=102 rect=362,296,426,312 class=link_grey_right text="自定义安装"
      img id=107 rect=432,301,441,307 skin=expand_arrow_down
      text id=151 rect=120,296,300,312 hidden class=path_error_text text="目录异常不可用，请重新选择或"
      text id=152 rect=120,296,300,312 hidden class=path_error_text text="当前目录不存在，请重新选择或"
      text id=153 rect=120,296,300,312 hidden class=path_error_text text="目录含非法字符，请重新选择或"
      text id=154 rect=120,296,300,312 hidden class=path_error_text text="磁盘空间不足，请重新选择或"
      text id=155 rect=120,296,300,312 hidden class=path_error_text text="目录过长无法安装，请重新选择或"
      link id=150 rect=300,296,370,312 hidden class=link_blue text="“恢复默认”"
      dlg rect=0,314,458,364
        dlg rect=20,323,362,355 class=edit_frame
          realwnd id=106 rect=22,325,360,353
        button id=104 rect=372,323,438,355 class=btn_white text="浏览"
    text id=509 rect=20,240,438,262 hidden class=download_title text="正在下载安装，请稍等...."
    dlg id=200 rect=0,224,458,314 hidden
      text id=201 rect=20,246,378,264 class=status_text
      text id=202 rect=378,246,438,264 hidden class=percent_text
      progress id=206 rect=20,274,438,280 value=0 range=0..100
    dlg id=400 rect=0,224,458,314 hidden
      button id=401 rect=139,247,319,291 class=btn_blue_big text="安装完成"
    text id=507 rect=0,232,458,256 hidden class=error_text_center
    dlg id=500 rect=0,224,458,314 hidden
      dlgbtn id=501 rect=159,264,299,302 class=btn_quick_install onlydrawchild
        text id=508 rect=159,264,299,302 class=ziraz_install_btn_foot text="退出安装"
    img id=602 rect=10,5,30,25 skin=headlogo
    text id=603 rect=36,0,240,30 class=title_head_font text="Vorel在线安装"
    imgbtn id=2 rect=402,0,430,28 skin=minimize
    imgbtn id=1 rect=430,0,458,28 skin=close
)";

// Lines must match but for the rectangles, which may differ by `slack`
// pixels per edge.
::testing::AssertionResult TreesMatch(const std::string& actual, const std::string& expected,
                                      int slack) {
  std::istringstream a(actual), e(expected);
  std::string la, le;
  int line = 0;
  while (std::getline(e, le)) {
    ++line;
    if (!std::getline(a, la))
      return ::testing::AssertionFailure() << "missing line " << line << ": " << le;
    const size_t pa = la.find("rect="), pe = le.find("rect=");
    if ((pa == std::string::npos) != (pe == std::string::npos) ||
        la.substr(0, pa) != le.substr(0, pe))
      return ::testing::AssertionFailure() << "line " << line << ": " << la << " != " << le;
    if (pa == std::string::npos) continue;
    int ra[4], re[4];
    if (std::sscanf(la.c_str() + pa, "rect=%d,%d,%d,%d", &ra[0], &ra[1], &ra[2], &ra[3]) != 4 ||
        std::sscanf(le.c_str() + pe, "rect=%d,%d,%d,%d", &re[0], &re[1], &re[2], &re[3]) != 4)
      return ::testing::AssertionFailure() << "line " << line << ": no rectangle";
    for (int i = 0; i < 4; ++i)
      if (std::abs(ra[i] - re[i]) > slack)
        return ::testing::AssertionFailure() << "line " << line << ": " << la << " != " << le;
    const size_t ta = la.find(' ', pa), te = le.find(' ', pe);
    if ((ta == std::string::npos ? "" : la.substr(ta)) !=
        (te == std::string::npos ? "" : le.substr(te)))
      return ::testing::AssertionFailure() << "line " << line << ": " << la << " != " << le;
  }
  return ::testing::AssertionSuccess();
}

// Hands over what the window has to do: paint and size itself.
void Pump() {
#if defined(_WIN32)
  const DWORD until = ::GetTickCount() + 1500;
  while (::GetTickCount() < until) {
    platform::WindowMessage m;
    while (platform::PeekWindowMessage(m, true)) {
      platform::TranslateWindowMessage(m);
      platform::DispatchWindowMessage(m);
    }
    ::Sleep(20);
  }
#else
  platform::WindowMessage m;
  while (platform::PeekWindowMessage(m, true)) platform::DispatchWindowMessage(m);
#endif
}

bool Near(const platform::Pixmap& p, int x, int y, uint32_t want, int slack = 8) {
  const uint32_t got = p.At(x, y);
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((got >> shift) & 0xFF),
              b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > slack) return false;
  }
  return true;
}

using MainWindowOnScreen = testsupport::UiWindowTest;

TEST_F(MainWindowOnScreen, ShowsTheLaidOutTreeBesideItsTrayIcon) {
  uifw::CVuxDialogViewEx host(11001);
  const WindowHandle w = host.Create(0);
  ASSERT_NE(w, 0u);
  const platform::Rect work = platform::WorkArea();
  ASSERT_TRUE(platform::MoveAppWindow(w, uifw::CentreWindow(platform::WindowRect(w), work, work)));
  ASSERT_TRUE(platform::ShowAppWindow(w, true, true));
  ASSERT_TRUE(platform::AddTrayIcon({w, 2, 1128, 102, u"Vorel-极速安装包"}));
  Pump();

  EXPECT_EQ(platform::ClientSize(w).width, 458);
  EXPECT_EQ(platform::ClientSize(w).height, 314);
  EXPECT_EQ(platform::WindowTitle(w), u"Vorel在线安装");
  const std::string tree = host.layout().Dump();
  EXPECT_TRUE(TreesMatch(tree, kExpectedTree, 4)) << tree;

  const platform::Pixmap shot = platform::CaptureWindowPixels(w);
  testsupport::SaveScreenshot(shot, "11001_window");
  ASSERT_EQ(shot.width, 458);
  ASSERT_EQ(shot.height, 314);
  // The banner drawn at its own size, the white footer, the blue start
  // button: the same probes as the off-screen render's.
  const auto banner = uifw::FindImage(3);
  ASSERT_NE(banner, nullptr);
  for (auto [x, y] : {std::pair{4, 4}, {450, 10}, {200, 200}, {440, 215}})
    EXPECT_TRUE(Near(shot, x, y, banner->At(x, y) | 0xFF000000)) << x << "," << y;
  EXPECT_TRUE(Near(shot, 5, 305, 0xFFFFFFFF));
  const uifw::CVuxWindow* start = host.FindCtrl(101);
  ASSERT_NE(start, nullptr);
  const platform::Rect r = start->rect();
  const uint32_t face = shot.At(r.left + 8, r.top + r.height() / 2);
  EXPECT_GT(face & 0xFF, (face >> 16) & 0xFF) << "the start button is blue";

  const platform::Pixmap screen = platform::CaptureScreen();
  testsupport::SaveScreenshot(screen, "desktop_11001");
  EXPECT_GT(screen.width, 458);

  EXPECT_TRUE(platform::RemoveTrayIcon(w, 2));
  EXPECT_TRUE(platform::DestroyAppWindow(w));
}

// The installer's main window with steps of a test run on its own timer,
// one each `period` milliseconds from its creation: the same on both
// platforms (input as posted messages, or real keys through UiDriver).
class SteppedMainWindow : public ui::KDetectorMainDlg {
 public:
  SteppedMainWindow(ui::MainWindowOptions o, uint32_t period)
      : KDetectorMainDlg(std::move(o)), period_(period) {}

 protected:
  virtual void Step(int n) = 0;
  // What the shell does when the user clicks the tray icon.
  void ClickTray() {
    platform::PostWindowMessage(window(), engine::kMsgTrayIcon, ui::kTrayIconId,
                                platform::kWmLButtonDown);
  }
  // A click at the centre of a control.
  void ClickCtrl(int32_t id) {
    const platform::Rect r = FindCtrl(id)->rect();
    const Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    for (uint32_t m : {platform::kWmMouseMove, platform::kWmLButtonDown, platform::kWmLButtonUp})
      platform::PostWindowMessage(window(), m, m == platform::kWmLButtonDown ? 1 : 0,
                                  platform::PackPoint(p));
  }

 private:
  bool OnInitDialog() override {
    const bool ok = KDetectorMainDlg::OnInitDialog();
    platform::SetWindowTimer(window(), 77, period_);
    return ok;
  }
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override {
    if (msg != platform::kWmTimer || wp != 77)
      return KDetectorMainDlg::OnMessage(msg, wp, lp, handled);
    handled = true;
    Step(step_++);
    return 0;
  }

  uint32_t period_;
  int step_ = 0;
};

// The installer's main window itself, with a worker that reports a full
// disk: shown from its tray icon, it offers its error page, and its button
// ends the run.
class DiskFullWindow : public SteppedMainWindow {
 public:
  explicit DiskFullWindow(ui::MainWindowOptions o) : SteppedMainWindow(std::move(o), 60) {}
  std::u16string errorText, buttonText, tip;
  bool shown = false;

 protected:
  void Step(int n) override {
    if (n == 0) ClickTray();
    if (n != 1) return;
    shown = platform::IsWindowShown(window());
    errorText = FindCtrl(507)->text();
    buttonText = FindCtrl(508)->text();
    tip = trayTip();
    testsupport::SaveScreenshot(platform::CaptureWindowPixels(window()), "main_500_window");
    ClickCtrl(501);
  }
};

TEST_F(MainWindowOnScreen, TheInstallersMainWindowShowsADiskFullError) {
  ui::MainWindowOptions o;
  std::vector<std::u16string> opened;
  o.openPage = [&](std::u16string_view a) { opened.emplace_back(a); };
  o.worker = [](ui::WorkerLink& link) {
    link.Ready(u"Vorel");
    link.WaitForStart();
    link.Post(engine::kMsgEngineError, 261, {}, 0);
  };
  DiskFullWindow w(o);
  EXPECT_EQ(w.RunModal(0), 0);
  EXPECT_TRUE(w.shown);
  EXPECT_EQ(w.errorText, u"硬盘空间不足，请先清理硬盘空间");
  EXPECT_EQ(w.buttonText, u"查看教程");
  EXPECT_EQ(w.tip, u"空间不足，软件安装失败");
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(w.flags().trayRestored);
}

// The install-folder editor: Ctrl+A selects its whole text and typing
// replaces it (the window checks the new folder at once); the text is grey
// (173, 173, 173) on white, 7 pixels in and centred vertically; over it the
// pointer is the editor's I-beam, not the window's arrow. Real keys on both
// platforms.
class PathEditorWindow : public SteppedMainWindow {
 public:
  explicit PathEditorWindow(ui::MainWindowOptions o) : SteppedMainWindow(std::move(o), 150) {}
  std::u16string typed;
  bool startDisabled = false;
  platform::Pixmap edit;
  platform::CursorShape overEditor = platform::CursorShape::kArrow;

 protected:
  void Step(int n) override {
    switch (n) {
      case 0:  // the user opens the window from the tray
        ClickTray();
        break;
      case 1:  // back on page 100, the custom area opened
        ShowCtrl(200, false);
        ShowCtrl(100, true);
        ClickCtrl(102);
        break;
      case 2:
        platform::SetFocusWindow(pathEdit());
        testsupport::UiDriver::KeyDown(platform::kVkControl);
        testsupport::UiDriver::Key('A');
        testsupport::UiDriver::KeyUp(platform::kVkControl);
        break;
      case 3:
        testsupport::UiDriver::Type(u"Q:\\a");
        break;
      case 4: {  // the focus moves on (no caret in the picture); the pointer over the editor
        platform::SetFocusWindow(window());
        const platform::Rect r = platform::WindowRect(pathEdit());
        const platform::Rect frame = platform::WindowRect(window());
        testsupport::UiDriver::Park(
            Point{frame.left + (r.left + r.right) / 2, frame.top + (r.top + r.bottom) / 2});
        break;
      }
      case 5: {
        overEditor = testsupport::UiDriver::Cursor();
        typed = platform::WindowTitle(pathEdit());
        startDisabled = FindCtrl(101)->IsDisabled();
        // The edit box as the screen shows it (its whole window).
        const platform::Pixmap screen = platform::CaptureScreen();
        testsupport::SaveScreenshot(screen, "main_100_custom_typed");
        const platform::Rect frame = platform::WindowRect(window());
        const platform::Rect r = platform::WindowRect(pathEdit());
        edit.width = r.width();
        edit.height = r.height();
        for (int y = 0; y < r.height(); ++y)
          for (int x = 0; x < r.width(); ++x) {
            const int sx = frame.left + r.left + x, sy = frame.top + r.top + y;
            const bool in = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
            edit.pixels.push_back(in ? screen.At(sx, sy) : 0xFF000000);
          }
        EndModal(0);
        break;
      }
      default:
        break;
    }
  }
};

TEST_F(MainWindowOnScreen, PathEditorSelectsAllWithCtrlAAndShowsGreyTextInset) {
  ui::MainWindowOptions o;
  o.worker = [](ui::WorkerLink& link) { link.Ready(u"Vorel"); };
  PathEditorWindow w(o);
  EXPECT_EQ(w.RunModal(0), 0);
  EXPECT_EQ(w.typed, u"Q:\\a");  // the default folder was replaced, not added to
  EXPECT_TRUE(w.startDisabled) << "a folder on a missing drive is refused";
  EXPECT_EQ(w.overEditor, platform::CursorShape::kIBeam);
  ASSERT_GT(w.edit.width, 20);
  // The text's pixels: none much darker than the grey (173), leftmost at the
  // inset, rows centred in the box (within 2 pixels).
  int left = w.edit.width, top = w.edit.height, bottom = -1;
  for (int y = 0; y < w.edit.height; ++y)
    for (int x = 0; x < w.edit.width; ++x) {
      const uint32_t p = w.edit.At(x, y);
      if ((p & 0xFFFFFF) == 0xFFFFFF) continue;
      // Smoothing may tint single channels (ClearType under Wine); the
      // brightness stays at the grey or above, where black text would not.
      const uint32_t light = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
      EXPECT_GE(light, 0x98u) << x << "," << y;
      left = std::min(left, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  ASSERT_GE(bottom, 0) << "no text drawn";
  EXPECT_GE(left, 7);
  EXPECT_LE(left, 10);
  EXPECT_LE(std::abs((top + bottom) - (w.edit.height - 1)), 4) << top << ".." << bottom;
}

// The status routine as a table, on both platforms: a worker posts a run's
// messages in order and the window's tray tip after each is recorded. Types
// only move forward; the page each message leads to is checked at the end.
class StatusWindow : public ui::KDetectorMainDlg {
 public:
  explicit StatusWindow(ui::MainWindowOptions o) : KDetectorMainDlg(std::move(o)) {}
  std::vector<std::u16string> tips;
  bool errorPage = false, successPage = false;
  std::u16string errorText;

 protected:
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override {
    if (msg == engine::kMsgEndRun) {
      errorPage = IsCtrlVisible(500);
      successPage = IsCtrlVisible(400);
      errorText = FindCtrl(507)->text();
    }
    const intptr_t r = KDetectorMainDlg::OnMessage(msg, wp, lp, handled);
    if (msg == engine::kMsgDownloadProgress || msg == engine::kMsgEngineError ||
        msg == engine::kMsgInstallSucceeded || msg == engine::kMsgInstallFailed)
      tips.push_back(trayTip());
    return r;
  }
};

TEST_F(MainWindowOnScreen, StatusTipsOnlyMoveForwardAndPagesFollowTheRun) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uintptr_t>> messages;
    std::vector<std::u16string> tips;
    bool errorPage, successPage;
    std::u16string errorText;
  };
  using engine::kMsgDownloadProgress, engine::kMsgEngineError, engine::kMsgInstallFailed,
      engine::kMsgInstallSucceeded;
  const Case cases[] = {
      {"download then success",
       {{kMsgDownloadProgress, 12}, {kMsgDownloadProgress, 40}, {kMsgInstallSucceeded, 0}},
       {u"正在下载，已完成：12%", u"正在下载，已完成：40%", u"安装成功"},
       false,
       true,
       u""},
      {"a network error, then late progress",
       {{kMsgDownloadProgress, 30}, {kMsgEngineError, 2}, {kMsgDownloadProgress, 35}},
       {u"正在下载，已完成：30%", u"下载失败", u"下载失败"},
       true,
       false,
       u"当前网络断开，请稍后重试"},
      {"a full disk, then a success that comes too late",
       {{kMsgEngineError, 261}, {kMsgInstallSucceeded, 0}},
       {u"空间不足，软件安装失败", u"空间不足，软件安装失败"},
       true,
       true,
       u"硬盘空间不足，请先清理硬盘空间"},
      {"the installation fails",
       {{kMsgDownloadProgress, 40}, {kMsgInstallFailed, 0}},
       {u"正在下载，已完成：40%", u"安装失败"},
       true,
       false,
       u"安装过程出现异常，请联系客服处理"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MainWindowOptions o;
    o.worker = [&c](ui::WorkerLink& link) {
      link.Ready(u"Vorel");
      link.WaitForStart();
      for (const auto& [message, wparam] : c.messages) link.Post(message, wparam, {}, 0);
      link.Post(engine::kMsgEndRun, 0, {}, 0);
    };
    StatusWindow w(o);
    EXPECT_EQ(w.RunModal(0), 2);
    EXPECT_EQ(w.tips, c.tips);
    EXPECT_EQ(w.errorPage, c.errorPage);
    EXPECT_EQ(w.successPage, c.successPage);
    if (c.errorPage) {
      EXPECT_EQ(w.errorText, c.errorText);
    }
  }
}

}  // namespace
