/*
 * Runs the detector's choice dialog, where the user picks safe or normal installation, and the
 * two-stage flow that shows it before the main window. The dialog maps clicks to EndModal results
 * and to UI events sent with value 2. These go through options_.report or the telemetry queue, and
 * the logo fetch, exit confirmation, normal-install warning and web page likewise come from option
 * hooks when set. RunTwoStageFlow turns the choice into a scene, writes it to the run context and
 * the main window's options, and keeps UI event reporting open across both windows.
 */
#include "ui/choice_window.h"

#include "app/install_log.h"
#include "app/installed_products.h"
#include "app/machine_state.h"
#include "app/run_context.h"
#include "base/text.h"
#include "engine/soft_detail.h"
#include "platform/file.h"
#include "platform/image.h"
#include "telemetry/ui_events.h"
#include "ui/variant_looks.h"

namespace ui {

using namespace platform;

namespace {

// Control ids of layout 11006.
constexpr int32_t kSoftLogo = 100, kSoftName = 101, kMinimise = 102, kClose = 103, kPlainPage = 104,
                  kBackground = 107, kInstallArea = 108, kErrorArea = 109, kErrorExit = 110,
                  kErrorIcon = 111, kErrorText = 112, kErrorExitText = 113, kSoftPage = 200,
                  kVersionArea = 120, kVersionText = 121, kSizeText = 122, kPrivacyLink = 201,
                  kDefaultIcon = 1001, kSafeInstall = 1002, kNormalLink = 1005,
                  kNormalButton = 1006;
constexpr uintptr_t kTimerShow = 1;
constexpr int kWidth = 409, kHeight = 520;

// The UI events go with the value 2.
constexpr int kEventValue = 2;

}  // namespace

// The warning shown before a normal install: its first button keeps the normal install and its
// second switches to safe install, as OnNotify reads the answer.
NewMsgboxArgs NormalInstallWarningArgs() {
  NewMsgboxArgs args;
  args.text = u"您正在使用普通安装方式安装软件\n(建议选择软件安全安装，纯净安全无插件)";
  args.firstButton = u"确认";
  args.secondButton = u"软件安全安装";
  args.styleFlags = kStyleFirstButton | kStyleSecondButton;
  args.icon = 3;
  args.textStyle = 1;
  return args;
}

KDetectorMainDlgShell::KDetectorMainDlgShell(ChoiceWindowOptions options)
    : CVuxDialogViewEx(11006), options_(std::move(options)) {}

// Each answer or service from the options when a test gives it, else the
// real one.
void KDetectorMainDlgShell::Event(int action) {
  if (options_.report)
    options_.report(action, kEventValue);
  else
    telemetry::QueueUiEvent(action, kEventValue);
}

bool KDetectorMainDlgShell::OnInitDialog() {
  SetUpLook();
  // Event 4 is sent once the look is set, on each opening of the dialog.
  Event(4);
  return true;
}

void KDetectorMainDlgShell::SetUpLook() {
  // Without search portal mode or a known soft id nothing is changed: the plain page stays and no
  // show timer starts.
  if (!options_.searchPortalMode && !options_.softIdKnown) return;
  // The window shows itself, placed, once its first timer tick comes.
  SetBringToFront(false);
  // Timer kTimerShow is handled in OnMessage, which centres and shows the window.
  SetWindowTimer(window(), kTimerShow, 1);
  ShowCtrl(kPlainPage, false);
  ShowCtrl(kSoftPage, true);
  ShowCtrl(kVersionArea, true);
  SetCtrlAttribute(kBackground, "skin", "radov_mainbg_new");
  std::u16string version, size;
  OwnVersionTexts(version, size);
  SetCtrlText(kVersionText, version);
  SetCtrlText(kSizeText, size);
  // The soft detail picks the branch: a known id with a valid detail shows the soft's logo and
  // name, a valid detail alone the default icon, an invalid one the error look.
  const engine::SoftDetail& soft = engine::TheSoftDetail();
  SetCtrlAttribute(kSoftLogo, "pos", "|-36,73,|36,145");
  SetCtrlAttribute(kDefaultIcon, "pos", "|-30,73,|30,133");
  if (options_.softIdKnown && soft.valid) {
    // The logo when it arrived and decodes, else the default icon: the
    // picture's ring is never left empty.
    const std::u16string logo = cf::text::JoinPath(options_.packageFolder, u"softtemprory.png");
    // A test's fetchLogo replaces the download; either way the logo goes to softtemprory.png in
    // the package folder.
    const bool fetched =
        options_.fetchLogo ? options_.fetchLogo(soft.logo, logo) : FetchPicture(soft.logo, logo);
    if (fetched && PictureFileDecodes(logo)) {
      SetCtrlAttributeW(kSoftLogo, "filepath", logo);
      ShowCtrl(kSoftLogo, true);
    } else {
      ShowCtrl(kDefaultIcon, true);
    }
    SetCtrlText(kSoftName, soft.softname);
    SetCtrlAttribute(kSoftName, "pos", "30,160,-30,204");
    SetCtrlAttribute(kSoftName, "class", "razor_varover_titlt");
    ShowCtrl(kSoftName, true);
  } else if (soft.valid) {
    // The search portal without a soft: the default icon in the ring.
    ShowCtrl(kDefaultIcon, true);
  } else {
    // The error text says the network is down and asks to retry later; on the soft page it gets
    // the error icon and an exit button placed in the error band, otherwise only the background
    // skin changes.
    if (IsCtrlVisible(kSoftPage)) {
      ShowCtrl(kErrorIcon, true);
      SetCtrlText(kErrorText, u"当前网络断开，请稍后重试");
      SetCtrlAttribute(kErrorText, "pos", "0,229,-0,258");
      SetCtrlAttribute(kErrorText, "class", "razor_varover_error_title");
      ShowCtrl(kErrorText, true);
      // 326 to 370 in the window: its area is the band from 310.
      SetCtrlAttribute(kErrorExit, "pos", "|-65,16,|65,60");
      SetCtrlAttribute(kErrorExit, "class", "razor_varover_install_btn");
      SetCtrlAttribute(kErrorExitText, "class", "ziraz_install_btn_foot");
    } else {
      SetCtrlAttribute(kBackground, "skin", "varover_error_ui");
    }
    // Both error looks hide the install area and show the error area.
    ShowCtrl(kInstallArea, false);
    ShowCtrl(kErrorArea, true);
  }
}

void KDetectorMainDlgShell::OnNotify(const uifw::VuxNotifyInfo& info) {
  // Only click notifications are acted on.
  if (info.hdr.code != uifw::kVuxnClick) return;
  switch (info.ctrlId) {
    case kMinimise:
      SendWindowMessage(window(), kWmSysCommand, kScMinimize, 0);
      break;
    case kClose:
    case kIdCancel:  // the window's close command
      if ((options_.confirmExit ? options_.confirmExit(window())
                                : ShowExitConfirmation(window(), false)) == kMsgboxFirstButton) {
        Event(5);
        EndModal(kChoiceClosed);
      }
      break;
    case kErrorExit:
      Event(11);
      EndModal(kChoiceErrorExit);
      break;
    case kPrivacyLink:
      if (options_.openPage)
        options_.openPage(kPrivacyPage);
      else
        app::OpenWebPage(kPrivacyPage);
      break;
    // The default icon in the ring acts as the safe install button.
    case kDefaultIcon:
    case kSafeInstall:
      Event(6);
      EndModal(kChoiceSafe);
      break;
    case kNormalLink:
    case kNormalButton: {
      Event(7);
      // In search portal mode a normal install needs no warning.
      if (options_.searchPortalMode) {
        EndModal(kChoiceNormal);
        break;
      }
      const int answer =
          (options_.warnNormalInstall ? options_.warnNormalInstall(window())
                                      : ShowNewMsgbox(window(), NormalInstallWarningArgs())) &
          3;
      if (answer == kMsgboxFirstButton) {
        Event(9);
        EndModal(kChoiceNormal);
      } else if (answer == kMsgboxSecondButton) {
        Event(8);
        EndModal(kChoiceSwitchedSafe);
      }
      break;
    }
    default:
      break;
  }
}

intptr_t KDetectorMainDlgShell::OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) {
  if (msg == kWmTimer && wp == kTimerShow) {
    // The timer is killed first so the centring and showing at 409 by 520 happen only once.
    KillWindowTimer(window(), kTimerShow);
    CentreOnWorkArea(window(), kWidth, kHeight);
    ShowAppWindow(window(), true, true);
    handled = true;
    return 0;
  }
  // Every other message is left to the default handling.
  handled = false;
  return 0;
}

int RunChoiceWindow(ChoiceWindowOptions options) {
  KDetectorMainDlgShell shell(std::move(options));
  return shell.RunModal(0);
}

int RunTwoStageFlow(MainWindowOptions options, ChoiceWindowOptions choice,
                    const std::function<int(ChoiceWindowOptions)>& runChoice,
                    const std::function<int(MainWindowOptions)>& runMain) {
  app::InstallLog& log = app::TheInstallLog();
  // The choice window's events go through the report queue while the flow
  // lasts.
  const bool started = telemetry::BeginUiEvents();

  int scene = options.scene;
  int result = 0;
  bool goOn = true;
  // With the product installed or its restart queued the choice is skipped, scene becomes 1 and
  // the main window runs.
  if (app::IsVorelInstalled() || app::IsRestartQueued()) {
    log.Write("Two-stage flow: the product is there or waits for its restart, no choice");
    scene = 1;
  } else {
    // The choice window falls back to the main window's package folder for its logo.
    if (choice.packageFolder.empty()) choice.packageFolder = options.packageFolder;
    result = runChoice(std::move(choice));
    log.Write("Choice window result=%d", result);
    // Normal gives scene 1, safe or switched-to-safe gives scene 0; any other result keeps
    // options.scene.
    if (result == kChoiceNormal) scene = 1;
    if (result == kChoiceSafe || result == kChoiceSwitchedSafe) scene = 0;
    // Closing or the error exit ends the flow without the main window, and the choice result is
    // what is returned.
    goOn = result != kChoiceClosed && result != kChoiceErrorExit;
  }
  if (goOn) {
    // The scene goes into the run context as well as the main window's options before it opens,
    // and result becomes the main window's.
    app::TheRunContext().channel.scene = scene;
    options.scene = scene;
    result = runMain(std::move(options));
  }
  if (started) telemetry::EndUiEvents();
  return result;
}

}  // namespace ui
