/*
 * Builds the installer's message boxes over their layouts and runs each one modally.
 * AnimatedMsgbox holds the opening and closing sequence that both animated boxes share. The
 * derived OnInitDialog fills the controls and ends with BeginOpening, which posts a message to the
 * box so that the zoom starts only after the modal run has placed the window. The effect's shown
 * and closed messages, matched against the current run, then show the box or end its run. A
 * one-second watchdog timer does the same if no message arrives. In this code, every EndModal of
 * an animated box follows Finish, which records the answer once.
 */
#include "ui/message_boxes.h"

#include "engine/soft_detail.h"
#include "engine/window_messages.h"
#include "uifw/pools.h"

namespace ui {
namespace {

// Control ids of layout 11003.
constexpr int32_t kNewHeaderArea = 115, kNewLogo = 900, kNewClose = 1000, kNewSecondText = 1001,
                  kNewIcon = 1002, kNewLine1 = 1003, kNewLine2 = 1004, kNewLine3 = 1012,
                  kNewCheck = 1005, kNewLink1 = 1006, kNewLink2 = 1007, kNewButton1 = 1008,
                  kNewButton1Text = 1009, kNewButton2 = 1010, kNewButton2Text = 1011;
// Layout 11004.
constexpr int32_t kLiteLogo = 99, kLiteClose = 100, kLiteLine1 = 103, kLiteLine2 = 104,
                  kLiteLink1 = 106, kLiteLink2 = 107, kLiteButton1 = 108, kLiteButton2 = 110;
// Layout 11009.
constexpr int32_t kScene5Close = 100, kScene5Text = 103, kScene5Button = 110,
                  kScene5ButtonText = 112;

// True only for a click notification; the boxes ignore every other notification code.
bool IsClick(const uifw::VuxNotifyInfo& info) { return info.hdr.code == uifw::kVuxnClick; }

// The box's own message to start opening, and its guard against a run that
// does not report back (12 frames of 15 ms take 180 ms).
constexpr uint32_t kMsgBeginOpening = platform::kWmUser + 0x150;
constexpr uintptr_t kWatchdogTimer = 0x5A01;
// One second leaves a wide margin over the 180 ms a run is expected to take.
constexpr uint32_t kWatchdogMs = 1000;

}  // namespace

// Splits at the first '\n' only, and later breaks stay in rest; callers get up to three lines by
// splitting rest again. Example: u"a\r\nb\nc" gives first "a", rest "b\nc" and split true. Text
// without '\n' comes back whole in first, with an empty rest and split false.
SplitText SplitAtLineBreak(std::u16string_view text) {
  const size_t at = text.find(u'\n');
  if (at == std::u16string_view::npos) return {std::u16string(text), {}, false};
  std::u16string_view first = text.substr(0, at);
  // A '\r' directly before the '\n' is dropped so that a CRLF break counts as one; a '\r' anywhere
  // else is kept.
  if (!first.empty() && first.back() == u'\r') first.remove_suffix(1);
  return {std::u16string(first), std::u16string(text.substr(at + 1)), true};
}

// --- the zoom effect -----------------------------------------------------

AnimatedMsgbox::AnimatedMsgbox(uint32_t layoutId, std::unique_ptr<CWndAnimate> animate)
    : CVuxDialogImpl(layoutId), animate_(std::move(animate)) {}

// Stops any effect still running before the animation object goes away with the box.
AnimatedMsgbox::~AnimatedMsgbox() { animate_->Stop(); }

void AnimatedMsgbox::BeginOpening() {
  // The box is not brought forward here; it becomes visible only through ShowNow, after the
  // opening effect or its fallback.
  SetBringToFront(false);
  // Once the run has placed the box.
  platform::PostWindowMessage(window(), kMsgBeginOpening, 0, 0);
}

// Reached after the opening effect reports, after the effect fails to start, or from the watchdog;
// it kills the watchdog, then shows the box and brings it to the foreground.
void AnimatedMsgbox::ShowNow() {
  platform::KillWindowTimer(window(), kWatchdogTimer);
  platform::ShowAppWindow(window(), true, true);
  platform::BringToForeground(window());
}

void AnimatedMsgbox::Finish(int code) {
  // Once the box is closing, further answers are ignored, so a double click or a click during the
  // closing run keeps the first code.
  if (closing_) return;
  closing_ = true;
  result_ = code;
  // If the closing effect starts, EndModal waits for its closed message or the watchdog; if it
  // cannot start, the run ends at once with the code.
  if (animate_->Start(platform::ParentWindow(window()), window(), view().Picture(),
                      AnimationType::kClose))
    platform::SetWindowTimer(window(), kWatchdogTimer, kWatchdogMs);
  else
    EndModal(code);
}

void AnimatedMsgbox::OnCommand(uint32_t id) {
  // Escape and Alt+F4 arrive as cancel and answer as the close button does; every other command,
  // Enter included, does nothing.
  if (id == platform::kIdCancel) Finish(kMsgboxClose);
}

intptr_t AnimatedMsgbox::OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) {
  handled = true;
  switch (msg) {
    case kMsgBeginOpening:
      // A box that was answered before this posted message arrived is not opened.
      if (closing_) return 0;
      if (animate_->Start(platform::ParentWindow(window()), window(), view().Picture(),
                          AnimationType::kOpen))
        platform::SetWindowTimer(window(), kWatchdogTimer, kWatchdogMs);
      else
        ShowNow();
      return 0;
    case engine::kMsgAnimationShown:
      // Only a report whose wp equals animate_->run() counts, and only while the box is opening.
      if (!closing_ && wp == animate_->run()) ShowNow();
      return 0;
    case engine::kMsgAnimationClosed:
      // The closing report likewise must match the current run before the stored answer ends the
      // modal run.
      if (closing_ && wp == animate_->run()) {
        platform::KillWindowTimer(window(), kWatchdogTimer);
        EndModal(result_);
      }
      return 0;
    case platform::kWmTimer:
      // Any other timer falls through to the unhandled path.
      if (wp != kWatchdogTimer) break;
      // The run did not report back in time: give way to the plain show or end.
      platform::KillWindowTimer(window(), kWatchdogTimer);
      // Stops the stalled effect, then ends the run with the stored answer if the box is closing,
      // or shows it if it is opening.
      animate_->Stop();
      if (closing_)
        EndModal(result_);
      else
        ShowNow();
      return 0;
    default:
      break;
  }
  // Messages not handled above are left to the framework.
  handled = false;
  return 0;
}

// --- KNewMsgbox ----------------------------------------------------------

KNewMsgbox::KNewMsgbox(NewMsgboxArgs args)
    : AnimatedMsgbox(11003, std::make_unique<CWndAnimate>()), args_(std::move(args)) {}

bool KNewMsgbox::OnInitDialog() {
  uifw::CVuxDialogView& v = view();
  if (!args_.secondText.empty()) v.SetCtrlText(kNewSecondText, args_.secondText);
  static const char* const kIcons[] = {nullptr, "circle_blue_tick", "circle_blue_i",
                                       "circle_red_exclamation"};
  // Icons 1 to 3 pick a skin; any other value keeps the layout's own icon.
  if (args_.icon >= 1 && args_.icon <= 3) v.SetCtrlAttribute(kNewIcon, "skin", kIcons[args_.icon]);

  // Up to three lines: 1003, 1004, 1012.
  const SplitText one = SplitAtLineBreak(args_.text);
  v.SetCtrlText(kNewLine1, one.first);
  if (one.split) {
    // The rest is split again: its first line goes to the second control, and everything after its
    // break, further breaks included, goes to the third.
    const SplitText two = SplitAtLineBreak(one.rest);
    v.SetCtrlText(kNewLine2, two.first);
    v.ShowCtrl(kNewLine2, true);
    if (two.split) {
      v.SetCtrlText(kNewLine3, two.rest);
      v.ShowCtrl(kNewLine3, true);
    }
  }
  // Style 1 shows both buttons whatever the style flags say and restyles the second line; style 2
  // shows the third line even when the text had fewer breaks and moves all three lines.
  if (args_.textStyle == 1) {
    v.ShowCtrl(kNewButton1, true);
    v.ShowCtrl(kNewButton2, true);
    v.SetCtrlAttribute(kNewLine2, "pos", "92,58,-21,73");
    v.SetCtrlAttribute(kNewLine2, "class", "lite_msg_boxtext_explain");
  } else if (args_.textStyle == 2) {
    v.ShowCtrl(kNewLine3, true);
    v.SetCtrlAttribute(kNewLine1, "pos", "92,28,-21,43");
    v.SetCtrlAttribute(kNewLine2, "pos", "92,48,-21,63");
    v.SetCtrlAttribute(kNewLine3, "pos", "92,68,-21,83");
  }

  const uint32_t flags = args_.styleFlags;
  // For each slot the link flag wins over the button flag; a link always takes the given text,
  // while an empty button text keeps the layout's caption.
  if (flags & kStyleFirstLink) {
    v.ShowCtrl(kNewLink1, true);
    v.SetCtrlText(kNewLink1, args_.firstButton);
  } else if (flags & kStyleFirstButton) {
    v.ShowCtrl(kNewButton1, true);
    if (!args_.firstButton.empty()) v.SetCtrlText(kNewButton1Text, args_.firstButton);
  }
  if (flags & kStyleSecondLink) {
    v.ShowCtrl(kNewLink2, true);
    v.SetCtrlText(kNewLink2, args_.secondButton);
  } else if (flags & kStyleSecondButton) {
    v.ShowCtrl(kNewButton2, true);
    if (!args_.secondButton.empty()) v.SetCtrlText(kNewButton2Text, args_.secondButton);
    // Alone, the second button stands where a pair's right one would.
    if (!(flags & kStyleFirstButton)) v.SetCtrlAttribute(kNewButton2, "pos", "-110,-35,-31,-9");
  }
  if (flags & kStyleCheckBox) {
    v.ShowCtrl(kNewCheck, true);
    v.SetCtrlText(kNewCheck, args_.checkText);
    v.SetCtrlCheck(kNewCheck, args_.checked);
  }

  if (args_.logo) v.SetCtrlAttribute(kNewLogo, "skin", "messagebox_install_logo");
  // The header's gradient, under the header's controls.
  if (uifw::CVuxWindow* area = v.FindCtrl(kNewHeaderArea)) {
    // The clip keeps the fixed 665-by-30 gradient inside the area's own rectangle, and Save and
    // Restore keep that clip out of later painting.
    area->SetPaintHook([](platform::Canvas& canvas, const uifw::CVuxWindow& c) {
      canvas.Save();
      canvas.ClipRect(c.rect());
      canvas.GradientRect(platform::Rect{0, 0, 665, 30}, 0xFF2F91D7, 0xFF226AC0, false);
      canvas.Restore();
      return false;
    });
  }
  BeginOpening();
  return true;
}

void KNewMsgbox::OnNotify(const uifw::VuxNotifyInfo& info) {
  if (!IsClick(info)) return;
  // Each known control maps to one result bit; a click on any other control returns without
  // answering.
  int code = 0;
  switch (info.ctrlId) {
    case kNewButton1:
      code = kMsgboxFirstButton;
      break;
    case kNewButton2:
      code = kMsgboxSecondButton;
      break;
    case kNewLink1:
      code = kMsgboxFirstLink;
      break;
    case kNewLink2:
      code = kMsgboxSecondLink;
      break;
    case kNewClose:
      code = kMsgboxClose;
      break;
    default:
      return;
  }
  // When the box has a check box, its ticked state is added to every answer, close included.
  // Example: the first button with the box ticked gives 1 + 16 = 17.
  if ((args_.styleFlags & kStyleCheckBox) && view().IsCtrlChecked(kNewCheck))
    code += kMsgboxChecked;
  Finish(code);
}

// --- KLiteMsgbox ---------------------------------------------------------

KLiteMsgbox::KLiteMsgbox(bool logo)
    : AnimatedMsgbox(11004, std::make_unique<CLiteWndAnimate>()), logo_(logo) {}

bool KLiteMsgbox::OnInitDialog() {
  uifw::CVuxDialogView& v = view();
  // The line positions depend on whether the YaHei face is in use.
  const bool yahei = uifw::FaceIsYaHei();
  if (!yahei) {
    v.SetCtrlAttribute(kLiteLine1, "pos", "100,28,-20,53");
    v.SetCtrlAttribute(kLiteLine2, "pos", "100,45,-20,71");
  }
  // The fixed text holds one break, so each half goes to its own line control and the second line
  // is always shown.
  const SplitText text = SplitAtLineBreak(u"关闭后会中断软件安装流程，\n是否关闭？");
  v.SetCtrlText(kLiteLine1, text.first);
  v.SetCtrlText(kLiteLine2, text.rest);
  v.ShowCtrl(kLiteLine2, true);
  v.SetCtrlAttribute(kLiteLine1, "pos", yahei ? "100,25,-20,50" : "100,19,-20,44");
  if (logo_) v.SetCtrlAttribute(kLiteLogo, "skin", "messagebox_install_logo");
  BeginOpening();
  return true;
}

// Each click maps straight to its result; this box has no check box, so kMsgboxChecked is never
// added.
void KLiteMsgbox::OnNotify(const uifw::VuxNotifyInfo& info) {
  if (!IsClick(info)) return;
  switch (info.ctrlId) {
    case kLiteClose:
      Finish(kMsgboxClose);
      break;
    case kLiteLink1:
      Finish(kMsgboxFirstLink);
      break;
    case kLiteLink2:
      Finish(kMsgboxSecondLink);
      break;
    case kLiteButton1:
      Finish(kMsgboxFirstButton);
      break;
    case kLiteButton2:
      Finish(kMsgboxSecondButton);
      break;
    default:
      break;
  }
}

// --- Scene5Msgbox --------------------------------------------------------

Scene5Msgbox::Scene5Msgbox(std::u16string text, std::u16string buttonText)
    : CVuxDialogImpl(11009), text_(std::move(text)), buttonText_(std::move(buttonText)) {}

// No opening effect is started here, and its answers call EndModal directly.
bool Scene5Msgbox::OnInitDialog() {
  view().SetCtrlText(kScene5Text, text_);
  if (!buttonText_.empty()) view().SetCtrlText(kScene5ButtonText, buttonText_);
  return true;
}

void Scene5Msgbox::OnNotify(const uifw::VuxNotifyInfo& info) {
  // Both the close and the button end with 0, so callers cannot tell them apart.
  if (IsClick(info) && (info.ctrlId == kScene5Close || info.ctrlId == kScene5Button)) EndModal(0);
}

void Scene5Msgbox::OnCommand(uint32_t id) {
  if (id == platform::kIdCancel) EndModal(0);
}

// --- running them --------------------------------------------------------

int ShowNewMsgbox(WindowHandle parent, const NewMsgboxArgs& args) {
  // The box lives on the caller's stack for the whole modal run, and RunModal's result is returned
  // unchanged.
  KNewMsgbox box(args);
  return box.RunModal(parent);
}

int ShowExitConfirmation(WindowHandle parent, bool logo) {
  KLiteMsgbox box(logo);
  return box.RunModal(parent);
}

void ShowScene5Notice(WindowHandle parent, const std::u16string& text,
                      const std::u16string& buttonText) {
  Scene5Msgbox box(text, buttonText);
  box.RunModal(parent);
}

bool CheckScene5SoftInfo(int source, bool showNotice) {
  // Any source other than 5 passes without a check.
  if (source != 5) return true;
  const engine::SoftDetail& detail = engine::TheSoftDetail();
  // Both the logo and the soft name must be non-empty; if either is empty, the check fails.
  if (!detail.logo.empty() && !detail.softname.empty()) return true;
  // Parent 0 gives the notice no owner window.
  if (showNotice) ShowScene5Notice(0, u"安装过程出错了。", u"退出安装");
  return false;
}

NewMsgboxArgs RestartNoticeArgs(bool logo) {
  NewMsgboxArgs args;
  args.text = u"您安装Vorel后尚未重新启动系统，重启后即可\n享受Vorel的全面保护！";
  args.secondButton = u"我知道了";
  // Only the second button is shown, and with no first button it takes the lone-button position.
  args.styleFlags = kStyleSecondButton;
  args.icon = 2;
  args.logo = logo;
  return args;
}

int ShowRestartNotice(WindowHandle parent, bool logo) {
  return ShowNewMsgbox(parent, RestartNoticeArgs(logo));
}

}  // namespace ui
