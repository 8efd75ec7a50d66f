/*
 * Runs the installer's main window modally while a worker thread drives detection, download and
 * install through a shared WorkerLink, whose messages come back to OnMessage on the window's
 * thread. The constructor fills every unset option with a real default. OnInitDialog starts the
 * worker, blocks until it reports the soft's name, then starts the installation at once and leaves
 * the window hidden behind a tray icon. Pages 100 (folder), 200 (progress), 400 (done) and 500
 * (error) are switched by the messages. RunMainWindow then sends a summary built from the flags
 * the handlers set.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "app/installed_products.h"
#include "app/machine_state.h"
#include "app/run_context.h"
#include "base/text.h"
#include "common/ini_wrapper.h"
#include "engine/channel_image.h"
#include "engine/soft_detail.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "platform/tray.h"
#include "telemetry/info_reports.h"
#include "telemetry/report_identity.h"
#include "telemetry/zentrel_report.h"
#include "ui/install_path.h"
#include "ui/main_window_layout.h"
#include "ui/message_boxes.h"
#include "ui/recommend_pop.h"
#include "ui/variant_looks.h"
#include "uifw/pools.h"

namespace ui {

using namespace platform;
using namespace main_layout;

namespace {

// SetCustomArea grows or shrinks the window by this many pixels; its early return keeps opens and
// closes paired, so the height never drifts.
constexpr int kCustomAreaHeight = 50;

// The maker's pages; the chat address is used when the installer's folder
// offers no web address of its own.
constexpr char16_t kLicencePage[] = u"https://www.halvane.com/vorel/license.html";
constexpr char16_t kHelpPage[] = u"https://www.halvane.com/vorel/help/disk-space.html";
constexpr char16_t kChatAddress[] = u"https://www.halvane.com/vorel/service.html";

// std::to_string gives narrow digits, copied one by one into UTF-16: Percent(u"x", 42) gives
// "x42%".
std::u16string Percent(std::u16string_view before, int value) {
  std::u16string out(before);
  for (char c : std::to_string(value)) out.push_back(static_cast<char16_t>(c));
  return out + u"%";
}

std::u16string Cut(std::u16string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// The link serves as window, callback and prompt for the sequence; a cancel request counts as soon
// as the link's count is nonzero, and the download is configured before the sequence runs.
void RunDetector(WorkerLink& link, const MainWindowOptions& o) {
  engine::DetectorSequence sequence;
  sequence.companyId = o.companyId;
  sequence.trynoId = o.trynoId;
  sequence.kid = o.kid;
  sequence.window = &link;
  sequence.callback = &link;
  sequence.ready = [&link](const std::u16string& softName) { link.Ready(softName); };
  sequence.waitForStart = [&link] { return link.WaitForStart(); };
  sequence.cancelled = [&link] { return link.cancelRequests() != 0; };
  sequence.prompt = &link;
  sequence.softwareManager = engine::UseSoftwareManager(app::TheRunContext());
  sequence.downloadOnly = o.downloadOnly;
  link.ConfigureDownload(app::TheRunContext(), sequence.softwareManager);
  engine::RunDetectorSequence(sequence);
}

}  // namespace

// --- the window --------------------------------------------------------------

KDetectorMainDlg::KDetectorMainDlg(MainWindowOptions options)
    : CVuxDialogViewEx(11001), options_(std::move(options)) {
  // The copy is taken before the later defaults are filled and is owned by the lambda, so the
  // worker reads options that do not depend on the window.
  if (!options_.worker) {
    const MainWindowOptions copy = options_;
    options_.worker = [copy](WorkerLink& link) { RunDetector(link, copy); };
  }
  if (!options_.confirmExit) options_.confirmExit = ShowExitConfirmation;
  if (!options_.openPage) options_.openPage = [](std::u16string_view a) { app::OpenWebPage(a); };
  if (!options_.openChat) options_.openChat = [](std::u16string_view a) { app::OpenWithTim(a, a); };
  if (!options_.restartNotice)
    options_.restartNotice = [](WindowHandle parent, bool logo) {
      ShowRestartNotice(parent, logo);
    };
  // At least one image keeps the banner timer's modulo from dividing by zero.
  if (options_.imageCount < 1) options_.imageCount = 1;
  if (!options_.recommend) {
    options_.recommend = [](WindowHandle parent, const std::u16string& background,
                            const std::u16string& buttonText) {
      KRecommendPopDlg pop(background, buttonText);
      return pop.RunModal(parent);
    };
  }
  if (!options_.reportText) {
    options_.reportText = [](std::u16string_view text, int value, int first, int second) {
      Zentrel::ZentrelReport report;
      report.identity = telemetry::ProcessReportIdentity();
      report.osVersionCode = telemetry::ProcessOsVersionCode();
      report.ReportText(text, value, first, second);
    };
  }
}

// The speed window goes first, then the app window; StopWorker comes last and may wait up to ten
// minutes while an install runs.
KDetectorMainDlg::~KDetectorMainDlg() {
  speedWindow_.reset();
  if (window() && IsAppWindow(window())) DestroyAppWindow(window());
  StopWorker();
}

bool KDetectorMainDlg::OnInitDialog() {
  const WindowHandle self = window();
  // Set first, so RunMainWindow can tell a window whose initialisation never ran (result -1) from
  // one that ended early.
  initialised_ = true;
  // A silent run while the product has queued work for its next start
  // installs nothing.
  if (options_.silent && app::IsRestartQueued()) {
    SetBringToFront(false);
    EndModal(0);
    return true;
  }
  link_->Attach(self);
  // The worker holds the link, never the window: it may outlive it.
  const bool started = worker_.Start([link = link_, body = options_.worker] {
    engine::RunCatching([&] { body(*link); });
    link->Ready(u"软件");  // whatever happened, the window waits no longer
    link->Exited();
  });
  if (!started) {  // no thread to be had: the window ends as after a worker that gave up
    link_->Ready(u"软件");
    link_->Exited();
  }
  // The two-stage looks wear the soft's icon; the others keep the
  // installer's own.
  if (options_.variant == 1 || options_.variant == 3) {
    const std::u16string icon = cf::text::JoinPath(options_.packageFolder, u"soft.ico");
    if (FileExists(icon)) SetWindowIconFile(self, icon);
  }
  // Scene 5 shows the soft's logo: fetched before the look needs it.
  if (options_.variant == 5 && !engine::TheSoftDetail().logo.empty()) {
    if (options_.fetchLogo)
      options_.fetchLogo(engine::TheSoftDetail().logo, SoftLogoFile());
    else
      FetchPicture(engine::TheSoftDetail().logo, SoftLogoFile());
  }
  // Blocks this thread until the worker reports the soft's name; the Ready calls after the body or
  // after a failed start make sure it returns.
  softName_ = link_->WaitReady();

  // The generic name that those fallback Ready calls pass gets a different title suffix from a
  // real soft's name.
  SetWindowTitle(self, softName_ + (softName_ == u"软件" ? u"下载-极速安装包" : u"-极速安装包"));
  trayTip_ = Cut(softName_ + u"-极速安装包", kTrayTipMax);
  AddTray();
  // The banner turns every 5,000 ms, and only when there is more than one image to turn to.
  if (options_.imageCount > 1) SetWindowTimer(self, kTimerBanner, 5000);

  defaultPath_ = DefaultInstallPath();
  // Grey text on white, moved 7 pixels right and centred vertically, in
  // the framework's default font.
  pathEdit_ =
      CreateEditWindow(self, kPathEditId, Rect{0, 0, 1, 1}, static_cast<uint32_t>(kInstallPathMax),
                       platform::EditLook{0xFFADADAD, 0xFFFFFFFF, 7, uifw::FontForCode(0, false)});
  if (pathEdit_) SetWindowTitle(pathEdit_, defaultPath_);

  StartInstallation();
  // The window stays hidden: the tray tells the progress until the user
  // clicks it.
  SetBringToFront(false);
  Balloon(softName_ + (options_.downloadOnly ? u"正在下载请勿中断" : u"正在安装请勿中断"));
  if (options_.variant != 0) PostWindowMessage(self, engine::kMsgApplyVariant, 0, 0);
  return true;
}

// Called from initialisation, the start button and the worker's start message. The folder is read
// from the edit box (or the default when there is none), cut to 260 characters, then the progress
// page replaces the folder page and the custom area closes.
void KDetectorMainDlg::StartInstallation() {
  if (!options_.silent) flags_.startedByUser = true;
  installPath_ = Cut(pathEdit_ ? WindowTitle(pathEdit_) : defaultPath_, 260);
  link_->Start();
  ShowCtrl(kPage100, false);
  ShowCtrl(kPage200, true);
  SetCustomArea(false);
  // The timer only hides the window later; a negative delay counts as zero.
  if (options_.autoClose && options_.variant != 5)
    SetWindowTimer(window(), kTimerAutoClose,
                   static_cast<uint32_t>(std::max(0, options_.delaySeconds)) * 1000);
}

// A status never goes back to a lower type: once the install timer reports type 4, a download
// progress of type 1 is dropped, while an equal type updates the value. Type 7 also raises a
// balloon.
void KDetectorMainDlg::Status(int type, int value) {
  if (type < shownStatus_) return;
  shownStatus_ = type;
  lastPercent_ = value;
  if (speedWindow_)
    PostWindowMessage(speedWindow_->window(), engine::kMsgSpeedPercent,
                      static_cast<uintptr_t>(std::max(0, value)), 0);
  trayTip_ = Cut(engine::TrayStatusText(type, value, options_.variant), kTrayTipMax);
  if (trayAdded_) SetTrayTip(window(), kTrayIconId, trayTip_);
  if (type == 7) Balloon(trayTip_);
}

void KDetectorMainDlg::Balloon(const std::u16string& text) {
  if (trayAdded_)
    ShowTrayBalloon(window(), kTrayIconId, options_.downloadOnly ? u"下载" : u"安装", text, 30000);
}

// Both timers stop so the banner and scene 5 no longer change behind the error page. Entry 1 and
// any value outside 0-3 fall back to entry 0. The button caption set here is what the error
// button's click reads to choose its action.
void KDetectorMainDlg::ShowErrorPage(int entry) {
  KillWindowTimer(window(), kTimerBanner);
  KillWindowTimer(window(), kTimerScene5);
  ShowCtrl(kPage100, false);
  ShowCtrl(kPage200, false);
  ShowCtrl(kPage500, true);
  errorShown_ = true;
  if (!ErrorLook()) return;
  static const char16_t* const kTexts[] = {u"当前网络断开，请稍后重试", u"",
                                           u"安装过程出现异常，请联系客服处理",
                                           u"硬盘空间不足，请先清理硬盘空间"};
  static const char16_t* const kButtons[] = {u"退出安装", u"", u"联系客服", u"查看教程"};
  if (entry < 0 || entry > 3 || entry == 1) entry = 0;
  ShowCtrl(kErrorText, true);
  SetCtrlText(kErrorText, kTexts[entry]);
  SetCtrlText(kErrorButtonText, kButtons[entry]);
}

// Checked in order: a pending restart shows its notice and ends; the done and error pages close
// without asking; variant 5 refuses to exit; otherwise only the confirmation's first button ends
// the run.
void KDetectorMainDlg::CloseRequest() {
  if (app::IsRestartPending()) {
    options_.restartNotice(window(), options_.scene == 2);
    EndModal(0);
    return;
  }
  if (IsCtrlVisible(kPage400) || IsCtrlVisible(kPage500)) {
    EndModal(0);
    return;
  }
  if (options_.variant == 5) {
    ShowScene5Notice(window(), u"抱歉，安装过程中无法退出。", u"我知道了");
    return;
  }
  if (options_.confirmExit(window(), options_.scene == 2) == kMsgboxFirstButton) {
    flags_.exitConfirmed = true;
    link_->Cancel();  // the transfer aborts at its next progress
    EndModal(0);
  } else {
    flags_.exitDeclined = true;
  }
}

// Code 0 enables the start button and hides the restore link and all five reasons; codes 1-5
// disable it and show the reason control at kRestoreLink + code, so those ids must follow
// kRestoreLink.
void KDetectorMainDlg::ShowPathCheck(int code) {
  if (uifw::CVuxWindow* start = FindCtrl(kStartButton)) {
    start->ChangeState(code == 0 ? 0 : uifw::kStateDisabled, code == 0 ? uifw::kStateDisabled : 0);
    layout().RequestRepaint(start->rect());
  }
  ShowCtrl(kRestoreLink, code != 0);
  for (int c = 1; c <= 5; ++c) ShowCtrl(kRestoreLink + c, c == code);
  if (code < 1 || code > 5) return;
  // The reason and the link, centred as a pair between the licence link and
  // the custom-install link.
  uifw::CVuxWindow* text = FindCtrl(kRestoreLink + code);
  const uifw::CVuxWindow* licence = FindCtrl(kLicenceLink);
  const uifw::CVuxWindow* custom = FindCtrl(kCustomLink);
  const uifw::CVuxWindow* page = FindCtrl(kPage100);
  if (!text || !licence || !custom || !page) return;
  const int w = layout()
                    .Measurer()
                    .MeasureText(text->text(), 10000, uifw::FontForCode(0, false),
                                 platform::kDtSingleLine, false)
                    .width;
  const int left = licence->rect().right - page->rect().left;
  const int right = custom->rect().left - page->rect().left;
  // Centres the pair (text of width w plus a 70-pixel link) in the gap, relative to page 100: left
  // 100, right 400, w 130 gives x 150, text 150-280, link 280-350, with 50 pixels on each side.
  const int x = left + (right - w - left - 70) / 2;
  auto pos = [](int a, int b) { return std::to_string(a) + ",72," + std::to_string(b) + ",88"; };
  SetCtrlAttribute(kRestoreLink + code, "pos", pos(x, x + w));
  SetCtrlAttribute(kRestoreLink, "pos", pos(x + w, x + w + 70));
}

void KDetectorMainDlg::SetCustomArea(bool open) {
  if (open == customAreaOpen_) return;
  const Rect r = WindowRect(window());
  MoveAppWindow(window(), Rect{r.left, r.top, r.right,
                               r.bottom + (open ? kCustomAreaHeight : -kCustomAreaHeight)});
  SetCtrlAttribute(kArrow, "skin", open ? "expand_arrow_up" : "expand_arrow_down");
  customAreaOpen_ = open;
  // Bit 1 records that the custom area was ever opened and bit 2 that a folder was browsed;
  // RunMainWindow sends them as the action.
  if (open) flags_.uiFlags |= 1;
}

void KDetectorMainDlg::OnNotify(const uifw::VuxNotifyInfo& info) {
  if (info.hdr.code != uifw::kVuxnClick) return;
  switch (info.ctrlId) {
    case 1:
      CloseRequest();
      break;
    case 2:
      ShowAppWindow(window(), false, false);
      flags_.hiddenByUser = true;
      break;
    case kStartButton:
      StartInstallation();
      break;
    case kCustomLink:
      SetCustomArea(!customAreaOpen_);
      break;
    case kBrowseButton: {
      const std::u16string path = BrowseInstallPath(window());
      if (!path.empty() && pathEdit_) {
        SetWindowTitle(pathEdit_, path);  // the edit box's change re-checks it
        flags_.uiFlags |= 2;
      }
      break;
    }
    case kRestoreLink:
      if (pathEdit_) SetWindowTitle(pathEdit_, defaultPath_);
      ShowPathCheck(0);
      break;
    case kLicenceLink:
      options_.openPage(kLicencePage);
      break;
    case kPrivacyLink:
      options_.openPage(kPrivacyPage);
      break;
    case kDoneButton:
      EndModal(0);
      // Clicking done ends the run and, when a restart is pending, shows its notice without the
      // logo.
      if (app::IsRestartPending()) options_.restartNotice(window(), false);
      break;
    case kErrorButton: {
      const uifw::CVuxWindow* caption = FindCtrl(kErrorButtonText);
      // The tutorial caption opens the help page; after a failed install the customer-service
      // address opens; any other error only ends the run.
      if (caption && caption->text() == u"查看教程")
        options_.openPage(kHelpPage);
      else if (flags_.installFailed)
        options_.openChat(CustomerServiceAddress());
      EndModal(0);
      break;
    }
    default:
      break;
  }
}

intptr_t KDetectorMainDlg::OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) {
  // Every case that returns counts as handled; a case that breaks reaches the reset below, so the
  // framework still sees messages such as the timers not handled here, and the destroy message
  // after the tray is removed.
  handled = true;
  switch (msg) {
    case engine::kMsgDownloadProgress: {
      const int p = static_cast<int>(std::min<uintptr_t>(wp, 100));
      // Once the worker has sent a label, label and percent show in separate controls; otherwise
      // one line carries both.
      if (!progressLabel_.empty()) {
        SetCtrlText(kStatusText, progressLabel_);
        SetCtrlText(kPercentText, Percent(u"", p));
        ShowCtrl(kPercentText, true);
      } else {
        SetCtrlText(
            kStatusText,
            Percent(options_.downloadOnly ? u"正在下载，已完成 " : u"正在安装，已完成 ", p));
      }
      SetCtrlAttribute(kProgressBar, "value", std::to_string(p));
      Status(1, p);
      return 0;
    }
    case engine::kMsgTrayIcon:
      if (wp == kTrayIconId && (lp == kWmLButtonDown || lp == kWmRButtonDown)) {
        ShowAppWindow(window(), true, true);
        BringToForeground(window());
        flags_.trayRestored = true;
      }
      return 0;
    case engine::kMsgEndRun:
      EndModal(2);
      return 0;
    case engine::kMsgEngineError:
      if (speedWindow_)
        PostWindowMessage(speedWindow_->window(), engine::kMsgSpeedFailed, 0, 0);
      else
        Balloon(u"下载安装失败！");
      // Error code 261 picks the disk-space page and status 7, which also raises a balloon; any
      // other code picks the network page and status 3.
      ShowErrorPage(wp == 261 ? 3 : 0);
      Status(wp == 261 ? 7 : 3, 0);
      return 0;
    case engine::kMsgPathChecked:
      ShowPathCheck(static_cast<int>(wp));
      return 0;
    case engine::kMsgInstallProgress:
      // The install step is only shown as an estimate: from 40, each 150 ms tick adds 1-5 up to
      // 99, so it takes between 12 and 59 ticks, about 1.8 to 8.9 seconds.
      flags_.installing = true;
      installPercent_ = 40;
      random_ = TickCount();
      SetWindowTimer(window(), kTimerInstall, 150);
      return 0;
    case engine::kMsgInstallSucceeded:
      Status(5, 0);
      KillWindowTimer(window(), kTimerBanner);
      SetCtrlAttribute(kBanner, "skin", options_.variant != 0 ? "mainbg_new" : "mainbg_banner0");
      ShowCtrl(kPage100, false);
      ShowCtrl(kPage200, false);
      ShowCtrl(kPage400, true);
      return 0;
    case engine::kMsgInstallFailed:
      flags_.installFailed = true;
      if (speedWindow_) PostWindowMessage(speedWindow_->window(), engine::kMsgSpeedFailed, 0, 0);
      Status(6, 0);
      ShowErrorPage(2);
      return 0;
    case engine::kMsgStartInstall:
      StartInstallation();
      return 0;
    case engine::kMsgProgressText:
      if (auto text = link_->TakeText(lp)) progressLabel_ = std::move(*text);
      return 0;
    case engine::kMsgSpeedDownload:
      SpeedEvent(wp, lp);
      return 0;
    case engine::kMsgApplyVariant:
      ApplyVariantLook();
      return 0;
    case engine::kMsgRecommend:
      // Asked by the worker, which waits: the pop-up runs on this thread.
      link_->Answer(
          options_.recommend(window(), link_->RecommendBackground(), options_.recommendButtonText));
      return 0;
    case kWmTimer:
      if (wp == kTimerInstall) {
        installPercent_ += NextRandom() % 5 + 1;
        if (installPercent_ > 99) {
          installPercent_ = 99;
          KillWindowTimer(window(), kTimerInstall);
        }
        if (!progressLabel_.empty()) {
          SetCtrlText(kStatusText, progressLabel_);
          SetCtrlText(kPercentText, Percent(u"", installPercent_));
        } else {
          SetCtrlText(kStatusText, Percent(u"正在安装，已完成 ", installPercent_));
        }
        SetCtrlAttribute(kProgressBar, "value", std::to_string(installPercent_));
        Status(4, installPercent_);
        return 0;
      }
      if (wp == kTimerBanner) {
        // With three images the skins cycle 0, 1, 2, 0.
        bannerIndex_ = (bannerIndex_ + 1) % options_.imageCount;
        SetCtrlAttribute(kBanner, "skin", "mainbg_banner" + std::to_string(bannerIndex_));
        return 0;
      }
      if (wp == kTimerScene5) {
        Scene5Frame();
        return 0;
      }
      // Hides the window once; the run goes on.
      if (wp == kTimerAutoClose) {
        ShowAppWindow(window(), false, false);
        KillWindowTimer(window(), kTimerAutoClose);
        return 0;
      }
      break;
    case kWmCommand:
      // The low word carries the control id and the high word the notification code. The check
      // result is posted rather than shown here, so a browsed or restored folder set into the edit
      // box goes through the same path.
      if ((wp & 0xFFFF) == static_cast<uintptr_t>(kPathEditId) && (wp >> 16) == kEnChange) {
        const int code = CheckInstallPath(Cut(WindowTitle(pathEdit_), 260));
        PostWindowMessage(window(), engine::kMsgPathChecked, static_cast<uintptr_t>(code), 0);
        return 0;
      }
      break;
    case kWmDestroy:
      if (trayAdded_) RemoveTrayIcon(window(), kTrayIconId);
      trayAdded_ = false;
      break;
    default:
      break;
  }
  handled = false;
  return 0;
}

bool KDetectorMainDlg::AddTray() {
  // Re-adding removes the old icon first; Balloon and SetTrayTip depend on the flag this returns.
  if (trayAdded_) RemoveTrayIcon(window(), kTrayIconId);
  trayAdded_ = AddTrayIcon({window(), kTrayIconId, engine::kMsgTrayIcon, 102, trayTip_});
  return trayAdded_;
}

void KDetectorMainDlg::SpeedEvent(uintptr_t event, intptr_t value) {
  // Each report carries the soft's name, the label last given by the rs-value event, the event's
  // value and a reason: 1 cancelled, 2 closed, 3 timed out.
  const auto report = [&](int n) {
    options_.reportText(softName_, speedLabel_, static_cast<int>(value), n);
  };
  switch (event) {
    case engine::kSpeedRsValue:
      speedLabel_ = static_cast<int>(value);
      break;
    case engine::kSpeedPopValue:
      // Only in the plain look, and only once.
      if (options_.variant != 0 || speedWindowMade_) break;
      // Set before Open, so a window that fails to open is never tried again; failures then fall
      // back to the tray balloon.
      speedWindowMade_ = true;
      speedWindow_ = std::make_unique<KSpeedDowndloadDlg>(
          window(), speedName_, static_cast<int>(value),
          options_.resourceFolder.empty() ? std::u16string()
                                          : options_.resourceFolder + u"\\soft.ico");
      if (!speedWindow_->Open()) {
        speedWindow_.reset();
        break;
      }
      app::TheRunContext().speedWindowShown = true;
      break;
    case engine::kSpeedNoPop:
      if (AddTray()) Balloon(softName_ + u"正在安装请勿中断");
      break;
    case engine::kSpeedTitle:
      if (auto text = link_->TakeText(value)) speedName_ = std::move(*text);
      break;
    case kSpeedCancelled:
      // The user cancelled the download: the transfer stops too.
      report(1);
      speedWindow_.reset();
      link_->Cancel();
      EndModal(0);
      break;
    case kSpeedClosed:
      report(2);
      speedWindow_.reset();
      if (AddTray()) Balloon(Percent(u"正在初始化安全组件，已完成", lastPercent_));
      break;
    case kSpeedFailureTimeout:
      report(3);
      speedWindow_.reset();
      EndModal(0);
      break;
    case kSpeedClosedAfterFailure:
      report(2);
      speedWindow_.reset();
      EndModal(0);
      break;
    default:
      break;
  }
}

// Yields 15 bits: from random_ 0 the state becomes 2531011, whose bits above 16 give 38, so the
// install timer adds 38 % 5 + 1 = 4.
int KDetectorMainDlg::NextRandom() {
  // The C runtime's generator, the same on every platform.
  random_ = random_ * 214013u + 2531011u;
  return static_cast<int>((random_ >> 16) & 0x7FFF);
}

void KDetectorMainDlg::StopWorker() {
  if (!worker_.joinable()) return;
  const bool installing = flags_.installing;
  link_->Stop();
  // Ten minutes while an install runs, one second otherwise; the thread is joined only when it
  // reported its exit in time.
  if (link_->WaitExited(installing ? 600000 : 1000)) {
    worker_.join();
  } else {
    // The worker keeps the link alive and posts to a window that is gone.
    worker_.detach();
  }
}

std::u16string CustomerServiceAddress() {
  // [FeedBack] MarketQQLink of data\operation_contact.dat beside the
  // installer, only when it is a web address: anything else could make the
  // elevated installer start a program planted beside it.
  std::u16string folder = ExecutablePath();
  // Keeps the folder with its trailing backslash; with no backslash the file name is taken
  // relative to the working folder.
  folder.resize(
      folder.find_last_of(u'\\') == std::u16string::npos ? 0 : folder.find_last_of(u'\\') + 1);
  cf::ini::KIniWrapper ini;
  if (!ini.LoadFile(folder + u"data\\operation_contact.dat")) return kChatAddress;
  const std::u16string link = ini.GetValue(u"FeedBack", u"MarketQQLink");
  auto startsWith = [&](std::u16string_view prefix) {
    if (link.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t c = link[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWith(u"http://") || startsWith(u"https://") ? link : std::u16string(kChatAddress);
}

int RunMainWindow(MainWindowOptions options) {
  // Taken before the options move into the window.
  const int scene = options.scene;
  KDetectorMainDlg window(std::move(options));
  const int result = window.RunModal(0);
  if (!window.initialised()) return -1;
  // The window's summary for the collector.
  Zentrel::KUIInfoReport report;
  report.FillIdentity(telemetry::ProcessReportIdentity());
  const MainWindowFlags& f = window.flags();
  // The summary is built from the flags the handlers set; extra is 1 when the user declined to
  // exit, and the value is the scene.
  report.extra = f.exitDeclined ? 1 : 0;
  report.flagA = f.exitConfirmed;
  report.flagB = f.hiddenByUser;
  report.flagC = f.startedByUser;
  report.flagD = f.trayRestored;
  report.action = static_cast<uint32_t>(f.uiFlags);
  report.value = static_cast<uint32_t>(scene);
  report.SendReport();
  return result;
}

}  // namespace ui
