// The installer's message boxes as modal windows: what each shows for its
// arguments and which code each control ends it with, clicked through posted
// mouse messages on both platforms. Pictures of the three boxes are saved as
// msgbox_*.png.
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/window_messages.h"
#include "platform/window.h"
#include "support/ui_driver.h"
#include "ui/choice_window.h"
#include "ui/recommend_pop.h"
#include "uifw/pools.h"

namespace ui {
namespace {

using platform::Point;
using platform::Rect;

// Timer id claimed by the wrapper: OnMessage handles only timer messages with this id and hands
// every other message, including the box's own timers, to the box.
constexpr uintptr_t kTestTimer = 91;

// A box that, once running, lets the test look at it and then clicks the
// given controls of its view one after another (posted mouse messages).
template <class Box>
class Clicking : public Box {
 public:
  // The click ids come first and every other argument is forwarded to Box's constructor, so each
  // box keeps its own argument list, as in Clicking<KLiteMsgbox>({108}, false).
  template <class... Args>
  explicit Clicking(std::vector<int32_t> clicks, Args&&... args)
      : Box(std::forward<Args>(args)...), clicks_(std::move(clicks)) {}
  // Runs on the first tick only and is then cleared, so later ticks move on to keys and clicks.
  std::function<void(uifw::CVuxDialogView&)> look;
  // Screenshot name taken right after `look` on the same tick; an empty name saves nothing.
  std::string shot;
  // Keys pressed in the view before the clicks, one a step (kAltF4: Alt+F4).
  std::vector<uint32_t> keys;
  // The 0x10000 bit sets this value apart from the plain virtual-key codes in `keys`, so OnMessage
  // posts it as a system key-down of F4 with the Alt flag instead of a plain key-down.
  static constexpr uint32_t kAltF4 = 0x10000 | platform::kVkF4;

 protected:
  // The base runs first so the view exists before the timer can fire; animated boxes arm the timer
  // later, from the animation-shown message.
  bool OnInitDialog() override {
    const bool ok = Box::OnInitDialog();
    // An animated box is looked at once its opening effect has shown it.
    if constexpr (!std::is_base_of_v<AnimatedMsgbox, Box>)
      platform::SetWindowTimer(this->window(), kTestTimer, 40);
    return ok;
  }
  // Each 40 ms tick does one thing, in order: the look, then one key per tick, then one click per
  // tick; once both lists are spent, ticks do nothing and the box ends only through what the
  // posted clicks did.
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override {
    if (msg != platform::kWmTimer || wp != kTestTimer) {
      const intptr_t r = Box::OnMessage(msg, wp, lp, handled);
      // The box handles the message first, and the timer starts only if its window is then shown,
      // so `look` sees the box after its opening effect.
      if (msg == engine::kMsgAnimationShown && platform::IsWindowShown(this->window()))
        platform::SetWindowTimer(this->window(), kTestTimer, 40);
      return r;
    }
    handled = true;
    uifw::CVuxDialogView& v = this->view();
    if (look) {
      look(v);
      look = nullptr;
      if (!shot.empty())
        testsupport::SaveScreenshot(platform::CaptureWindowPixels(v.window()), shot);
      return 0;
    }
    if (nextKey_ < keys.size()) {
      const uint32_t key = keys[nextKey_++];
      // Focus moves to the view before each key, so the posted key reaches the window that has the
      // focus.
      platform::SetFocusWindow(v.window());
      if (key == kAltF4)
        platform::PostWindowMessage(v.window(), platform::kWmSysKeyDown, platform::kVkF4,
                                    1 | platform::kKeyAltDown);
      else
        platform::PostWindowMessage(v.window(), platform::kWmKeyDown, key, 1);
      return 0;
    }
    // Spent clicks leave the box running; a test whose clicks do not end it would not return from
    // RunModal.
    if (next_ >= clicks_.size()) return 0;
    const uifw::CVuxWindow* c = v.FindCtrl(clicks_[next_++]);
    // An id the view lacks is skipped, but it still uses its tick and its place in the list.
    if (!c) return 0;
    // Centre in view coordinates; a rect of 244,145,323,171 gives (283, 158).
    const Point p{(c->rect().left + c->rect().right) / 2, (c->rect().top + c->rect().bottom) / 2};
    // Move, press, release, as a real click arrives; only the press carries wParam 1, the left
    // button held.
    for (uint32_t m : {platform::kWmMouseMove, platform::kWmLButtonDown, platform::kWmLButtonUp})
      platform::PostWindowMessage(v.window(), m, m == platform::kWmLButtonDown ? 1 : 0,
                                  platform::PackPoint(p));
    return 0;
  }

 private:
  std::vector<int32_t> clicks_;
  size_t next_ = 0;
  size_t nextKey_ = 0;
};

using MessageBoxes = testsupport::UiWindowTest;

// A missing control counts as not shown, so the test records it as absent instead of failing on
// null.
bool Shown(uifw::CVuxDialogView& v, int32_t id) {
  const uifw::CVuxWindow* c = v.FindCtrl(id);
  return c && c->IsShown();
}
std::u16string Text(uifw::CVuxDialogView& v, int32_t id) {
  const uifw::CVuxWindow* c = v.FindCtrl(id);
  // "?" marks a missing control, so the comparison fails with a readable value.
  return c ? c->text() : u"?";
}

// Each row's style flags choose which controls appear and its clicks give the result; the checked
// row clicks 1005 before 1008, so kMsgboxChecked is ORed into the first-button code.
TEST_F(MessageBoxes, NewMessageBoxControlsAndResults) {
  struct Row {
    const char* what;
    uint32_t flags;
    std::vector<int32_t> clicks;
    int result;
    std::vector<int32_t> shown;  // among 1005-1008, 1010
  } rows[] = {
      {"both buttons, first",
       kStyleFirstButton | kStyleSecondButton,
       {1008},
       kMsgboxFirstButton,
       {1008, 1010}},
      {"both buttons, second",
       kStyleFirstButton | kStyleSecondButton,
       {1010},
       kMsgboxSecondButton,
       {1008, 1010}},
      {"links instead",
       kStyleFirstLink | kStyleSecondLink,
       {1007},
       kMsgboxSecondLink,
       {1006, 1007}},
      {"check box ticked",
       kStyleFirstButton | kStyleCheckBox,
       {1005, 1008},
       kMsgboxFirstButton | kMsgboxChecked,
       {1005, 1008}},
      {"close button", kStyleSecondButton, {1000}, kMsgboxClose, {1010}},
  };
  // A fresh box for each row; `look` records the visible controls on the first tick, before any
  // click.
  for (const Row& row : rows) {
    NewMsgboxArgs args;
    args.text = u"第一行\n第二行";
    args.firstButton = u"确认";
    args.secondButton = u"软件安全安装";
    args.styleFlags = row.flags;
    args.checkText = u"不再提示";
    Clicking<KNewMsgbox> box(row.clicks, args);
    std::vector<int32_t> shown;
    box.look = [&](uifw::CVuxDialogView& v) {
      for (int32_t id : {1005, 1006, 1007, 1008, 1010})
        if (Shown(v, id)) shown.push_back(id);
    };
    EXPECT_EQ(box.RunModal(0), row.result) << row.what;
    EXPECT_EQ(shown, row.shown) << row.what;
  }
}

// The text breaks once with "\r\n" and once with "\n", and the three lines land in 1003, 1004 and
// 1012 with no '\r' left over.
TEST_F(MessageBoxes, NewMessageBoxTextsIconLogoAndTheLoneButton) {
  NewMsgboxArgs args;
  args.text = u"您安装Vorel后尚未重新启动系统，重启后即可\r\n享受Vorel的全面保护！\n第三行";
  args.secondButton = u"我知道了";
  args.styleFlags = kStyleSecondButton;
  args.icon = 2;
  args.logo = true;
  Clicking<KNewMsgbox> box({1010}, args);
  box.shot = "msgbox_new";
  box.look = [](uifw::CVuxDialogView& v) {
    EXPECT_EQ(Text(v, 1003), u"您安装Vorel后尚未重新启动系统，重启后即可");
    EXPECT_EQ(Text(v, 1004), u"享受Vorel的全面保护！");
    EXPECT_EQ(Text(v, 1012), u"第三行");
    for (int32_t id : {1003, 1004, 1012}) EXPECT_TRUE(Shown(v, id)) << id;
    EXPECT_EQ(Text(v, 1011), u"我知道了");
    // Alone, the second button stands at the right: "-110,-35,-31,-9".
    EXPECT_EQ(v.FindCtrl(1010)->rect(), (Rect{244, 145, 323, 171}));
    EXPECT_NE(v.FindCtrl(1002)->Describe().find("skin=circle_blue_i"), std::string::npos);
    EXPECT_NE(v.FindCtrl(900)->Describe().find("skin=messagebox_install_logo"), std::string::npos);
  };
  EXPECT_EQ(box.RunModal(0), kMsgboxSecondButton);
}

// The exit box maps 108, 110 and 100 to the first button, the second button and close; the scene-5
// notice returns 0 for either of its two controls.
TEST_F(MessageBoxes, ExitConfirmationAndSceneFiveNotice) {
  for (auto [click, result] :
       {std::pair{108, kMsgboxFirstButton}, {110, kMsgboxSecondButton}, {100, kMsgboxClose}}) {
    Clicking<KLiteMsgbox> box({click}, false);
    if (click == 108) box.shot = "msgbox_exit";
    box.look = [](uifw::CVuxDialogView& v) {
      EXPECT_EQ(Text(v, 103), u"关闭后会中断软件安装流程，");
      EXPECT_EQ(Text(v, 104), u"是否关闭？");
      EXPECT_TRUE(Shown(v, 104));
      // The first line sits where the face wants it.
      EXPECT_EQ(v.FindCtrl(103)->rect().top, 30 + (uifw::FaceIsYaHei() ? 25 : 19));
    };
    EXPECT_EQ(box.RunModal(0), result) << click;
  }
  for (int32_t click : {110, 100}) {
    Clicking<Scene5Msgbox> box({click}, u"抱歉，安装过程中无法退出。", u"");
    if (click == 110) box.shot = "msgbox_scene5";
    box.look = [](uifw::CVuxDialogView& v) {
      EXPECT_EQ(Text(v, 103), u"抱歉，安装过程中无法退出。");
      EXPECT_EQ(Text(v, 112), u"我知道了");
    };
    EXPECT_EQ(box.RunModal(0), 0) << click;
  }
}

// A key never answers for the user: Enter does nothing (the click after it
// decides), Escape and Alt+F4 are the box's close button. Each row names the
// click that follows the key, which ends the box when the key did not: its
// code tells the two apart.
TEST_F(MessageBoxes, KeysNeverAnswerForTheUser) {
  // The three box types are distinct Clicking instantiations, so each gets its own branch below.
  enum Box { kPopUp, kWarning, kExit };
  constexpr uint32_t kEnter = platform::kVkReturn, kEscape = platform::kVkEscape;
  // The value depends only on platform::kVkF4, so it is the same for every Clicking instantiation.
  constexpr uint32_t kAltF4 = Clicking<KLiteMsgbox>::kAltF4;
  struct Row {
    const char* what;
    Box box;
    uint32_t key;
    int32_t thenClick;
    int result;
  } rows[] = {
      {"pop-up, Enter: the close button decides", kPopUp, kEnter, 2002, kRecommendClosed},
      {"pop-up, Escape closes", kPopUp, kEscape, 2003, kRecommendClosed},
      {"pop-up, Alt+F4 closes", kPopUp, kAltF4, 2003, kRecommendClosed},
      {"warning, Enter: the safe install decides", kWarning, kEnter, 1010, kMsgboxSecondButton},
      {"warning, Escape is its close button", kWarning, kEscape, 1008, kMsgboxClose},
      {"warning, Alt+F4 is its close button", kWarning, kAltF4, 1008, kMsgboxClose},
      {"exit, Enter: staying decides", kExit, kEnter, 110, kMsgboxSecondButton},
      {"exit, Escape is its close button", kExit, kEscape, 108, kMsgboxClose},
      {"exit, Alt+F4 is its close button", kExit, kAltF4, 108, kMsgboxClose},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Starts at -1, a value none of the rows expects.
    int result = -1;
    if (row.box == kPopUp) {
      Clicking<KRecommendPopDlg> box({row.thenClick}, u"", u"");
      box.keys = {row.key};
      result = box.RunModal(0);
    } else if (row.box == kWarning) {
      Clicking<KNewMsgbox> box({row.thenClick}, NormalInstallWarningArgs());
      box.keys = {row.key};
      result = box.RunModal(0);
    } else {
      Clicking<KLiteMsgbox> box({row.thenClick}, false);
      box.keys = {row.key};
      result = box.RunModal(0);
    }
    EXPECT_EQ(result, row.result);
  }
}

// Without a break, all the text is in `first` and `split` is false; a lone "\n" gives two empty
// parts with `split` true, so `split`, not emptiness, tells whether a break was found, and "\r\n"
// counts as one break.
TEST(MessageBoxText, SplitsAtTheFirstLineBreak) {
  struct Row {
    std::u16string_view in;
    std::u16string first, rest;
    bool split;
  } rows[] = {
      {u"一行", u"一行", u"", false},
      {u"甲\n乙\n丙", u"甲", u"乙\n丙", true},
      {u"甲\r\n乙", u"甲", u"乙", true},
      {u"\n", u"", u"", true},
  };
  for (const Row& r : rows) {
    const SplitText s = SplitAtLineBreak(r.in);
    EXPECT_EQ(s.first, r.first);
    EXPECT_EQ(s.rest, r.rest);
    EXPECT_EQ(s.split, r.split);
  }
}

}  // namespace
}  // namespace ui
