// The installer's message boxes, each a modal framework window over its own
// layout: KNewMsgbox (11003: an icon, up to three lines, two buttons or
// links, a check box), KLiteMsgbox (11004: the exit confirmation) and
// Scene5Msgbox (11009: the scene-5 notice). A box is made on the caller's
// stack, run modally over the parent (disabled meanwhile) and returns what
// the user chose. The first two open and close with the zoom effect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/window_animate.h"
#include "uifw/host.h"

namespace ui {

using platform::WindowHandle;

// Results: exactly one of these, plus kMsgboxChecked when the check box is
// ticked; 0 when the box could not be made.
inline constexpr int kMsgboxFirstButton = 1;
inline constexpr int kMsgboxSecondButton = 2;
inline constexpr int kMsgboxFirstLink = 4;
inline constexpr int kMsgboxSecondLink = 8;
inline constexpr int kMsgboxChecked = 16;
inline constexpr int kMsgboxClose = 32;

// Style flags of KNewMsgbox.
inline constexpr uint32_t kStyleFirstButton = 1;
inline constexpr uint32_t kStyleSecondButton = 2;
inline constexpr uint32_t kStyleFirstLink = 4;   // instead of the first button
inline constexpr uint32_t kStyleSecondLink = 8;  // instead of the second button
inline constexpr uint32_t kStyleCheckBox = 16;

struct NewMsgboxArgs {
  std::u16string text;  // up to three lines, split at line breaks
  std::u16string secondText;
  std::u16string firstButton, secondButton;  // empty: the layout's caption
  uint32_t styleFlags = 0;
  int icon = 0;       // 1 tick, 2 information, 3 red exclamation, else question
  int textStyle = 0;  // 1 explanation in red with both buttons, 2 three lines
  bool logo = false;  // the install logo in the header
  std::u16string checkText;
  bool checked = false;
};

// A box that opens and closes with the zoom effect: it stays hidden until
// the opening run shows it, and its answer waits for the closing run. A run
// that cannot start, or does not report back within a second, gives way: the
// box is shown or ended directly, so nobody faces an invisible box with a
// disabled owner. No key answers for the user: Escape and Alt+F4 are the
// close button (kMsgboxClose, through the closing run), Enter does nothing.
class AnimatedMsgbox : public uifw::CVuxDialogImpl {
 public:
  AnimatedMsgbox(uint32_t layoutId, std::unique_ptr<CWndAnimate> animate);
  ~AnimatedMsgbox() override;
  CWndAnimate& animation() { return *animate_; }

 protected:
  // The end of the derived OnInitDialog: the box stays hidden and opens
  // with the effect once its modal run has placed it.
  void BeginOpening();
  // The box's answer: it closes with the effect, then ends its run.
  void Finish(int code);
  void OnCommand(uint32_t id) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override;

 private:
  void ShowNow();
  std::unique_ptr<CWndAnimate> animate_;
  int result_ = 0;
  bool closing_ = false;
};

class KNewMsgbox : public AnimatedMsgbox {
 public:
  explicit KNewMsgbox(NewMsgboxArgs args);

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;

 private:
  NewMsgboxArgs args_;
};

class KLiteMsgbox : public AnimatedMsgbox {
 public:
  explicit KLiteMsgbox(bool logo);

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;

 private:
  bool logo_;
};

// Escape and Alt+F4 end it as its buttons do; Enter does nothing.
class Scene5Msgbox : public uifw::CVuxDialogImpl {
 public:
  Scene5Msgbox(std::u16string text, std::u16string buttonText);

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;
  void OnCommand(uint32_t id) override;

 private:
  std::u16string text_, buttonText_;
};

int ShowNewMsgbox(WindowHandle parent, const NewMsgboxArgs& args);
// The exit confirmation: kMsgboxFirstButton means "close".
int ShowExitConfirmation(WindowHandle parent, bool logo);
void ShowScene5Notice(WindowHandle parent, const std::u16string& text,
                      const std::u16string& buttonText);
// The scene-5 run needs the soft's logo and name: true when it may go on
// (always for another source); otherwise the scene-5 notice "安装过程出错了。"
// ("退出安装"), unless `showNotice` is false (nobody to show it to), and
// false.
bool CheckScene5SoftInfo(int source, bool showNotice = true);

// The notice that the product waits for a restart: two lines and "我知道了".
int ShowRestartNotice(WindowHandle parent, bool logo);
NewMsgboxArgs RestartNoticeArgs(bool logo);

// The layouts' texts, split at the first line break (a "\r\n" counts as one).
struct SplitText {
  std::u16string first, rest;
  bool split = false;
};
SplitText SplitAtLineBreak(std::u16string_view text);

}  // namespace ui
