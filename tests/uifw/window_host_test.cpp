// The hosts' rules that hold on both platforms, driven by posted messages and
// the host's own timer (no pointer): keys and closing in a top-level view,
// messages carrying pointers honoured only from the host's own code, modal
// loops handing a quit on and restoring what they changed, and painting that
// creates no drawing object it does not release.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/canvas.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "support/ui_driver.h"
#include "uifw/host.h"
#include "uifw/pools.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using platform::WindowHandle;

constexpr char kLayout[] = R"(<layer title="host" width="200" height="120">
  <header height="30" crbg="2882F1">
    <text id="10" pos="0,0,-40,30">标题</text>
    <imgbtn id="11" pos="-30,0,-0,30" skin="newclosebtn"/>
  </header>
  <body crbg="FFFFFF">
    <progress id="20" pos="10,10,-10,16" bgskin="progressbg" posskin="progresspos" skinposx="0" min="0" max="100" value="0"/>
    <dlgbtn id="21" pos="10,40,90,66" class="lite_msg_box_btn_blue_middle"><text pos="0,0,-0,-0">确定</text></dlgbtn>
  </body>
</layer>)";

constexpr uintptr_t kStepTimer = 77;

// A top-level view whose test steps run one per tick of its own timer, and
// which writes down the notifications it hears.
class ScriptedHost : public uifw::CVuxDialogViewEx {
 public:
  ScriptedHost() : CVuxDialogViewEx(0) { SetLayoutXml(kLayout); }
  std::vector<std::string> notes;
  std::vector<std::function<void(ScriptedHost&)>> steps;
  bool show = false;

 protected:
  bool OnInitDialog() override {
    SetBringToFront(show);
    platform::SetWindowTimer(window(), kStepTimer, 30);
    return true;
  }
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    notes.push_back(std::to_string(info.hdr.code) + ":" + std::to_string(info.ctrlId) + ":" +
                    info.ctrlClass);
    if (info.hdr.code == uifw::kVuxnClick && info.ctrlId == 2) EndModal(2);
  }
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) override {
    handled = false;
    if (msg != platform::kWmTimer || wp != kStepTimer) return 0;
    handled = true;
    if (next_ < steps.size()) steps[next_++](*this);
    return 0;
  }

 private:
  size_t next_ = 0;
};

using WindowHost = testsupport::UiWindowTest;

// Runs what is queued now (and, on Windows, what comes within a moment).
void Pump() {
  platform::WindowMessage m;
#if defined(_WIN32)
  for (int i = 0; i < 10; ++i) {
    while (platform::PeekWindowMessage(m, true)) platform::DispatchWindowMessage(m);
    ::Sleep(10);
  }
#else
  while (platform::PeekWindowMessage(m, true)) platform::DispatchWindowMessage(m);
#endif
}

TEST_F(WindowHost, EnterClicksOneAndClosingClicksTwo) {
  ScriptedHost host;
  host.steps = {
      [](ScriptedHost& h) {
        platform::PostWindowMessage(h.window(), platform::kWmKeyDown, platform::kVkReturn, 1);
      },
      [](ScriptedHost& h) { platform::PostWindowMessage(h.window(), platform::kWmClose, 0, 0); },
  };
  EXPECT_EQ(host.RunModal(0), 2);
  EXPECT_EQ(host.notes, (std::vector<std::string>{"1:1:", "1:2:"}));
}

TEST_F(WindowHost, PointerMessagesOnlyFromTheHostsOwnCode) {
  ScriptedHost host;
  const WindowHandle w = host.Create(0);
  ASSERT_NE(w, 0u);
  // Sent by this thread: answered.
  WindowHandle got = 0;
  EXPECT_EQ(
      platform::SendWindowMessage(w, uifw::kVuxmGetHostWindow, 0, reinterpret_cast<intptr_t>(&got)),
      1);
  EXPECT_EQ(got, w);
  // Posted (anyone may post): the pointer is not touched, the tip not read.
  WindowHandle posted = 0;
  ASSERT_TRUE(platform::PostWindowMessage(w, uifw::kVuxmGetHostWindow, 0,
                                          reinterpret_cast<intptr_t>(&posted)));
  ASSERT_TRUE(platform::PostWindowMessage(w, uifw::kVuxmSetTipText, 1, 0));  // 1 is no text
  uifw::VuxNotifyInfo forged;
  forged.hdr.hwndFrom = w;
  forged.hdr.idFrom = uifw::kViewExNotifyId;
  forged.hdr.code = uifw::kVuxnClick;
  forged.ctrlId = 2;
  ASSERT_TRUE(platform::PostWindowMessage(w, platform::kWmNotify, uifw::kViewExNotifyId,
                                          reinterpret_cast<intptr_t>(&forged)));
  Pump();
  EXPECT_EQ(posted, 0u);
  EXPECT_TRUE(host.notes.empty());
  // Sent from another thread (on Windows, as another process would).
  WindowHandle fromThread = 0;
  std::atomic<bool> done{false};
  std::thread other([&] {
#if defined(_WIN32)
    ::SendMessageW(reinterpret_cast<HWND>(w), uifw::kVuxmGetHostWindow, 0,
                   reinterpret_cast<LPARAM>(&fromThread));
#else
    platform::SendWindowMessage(w, uifw::kVuxmGetHostWindow, 0,
                                reinterpret_cast<intptr_t>(&fromThread));
#endif
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) Pump();
  other.join();
  EXPECT_EQ(fromThread, 0u);
  EXPECT_TRUE(platform::DestroyAppWindow(w));
}

TEST_F(WindowHost, AQuitEndsTheModalLoopAndReachesTheOuterLoop) {
  ScriptedHost host;
  host.steps = {[](ScriptedHost&) { platform::PostQuit(7); }};
  EXPECT_EQ(host.RunModal(0), 0);
  EXPECT_FALSE(platform::IsAppWindow(host.window()));
  // The outer loop (here, the test) sees the quit too.
  ASSERT_TRUE(platform::QuitPending());
  platform::WindowMessage m;
  EXPECT_EQ(platform::GetWindowMessage(m), 0);
  EXPECT_EQ(m.wparam, 7u);
}

TEST_F(WindowHost, ModalRunDisablesItsParentAndRestoresTheForegroundLock) {
  const uint32_t userSetting = platform::ForegroundLockTimeout();
  ASSERT_TRUE(platform::SetForegroundLockTimeout(123456));
  ScriptedHost parent;
  const WindowHandle p = parent.Create(0);
  ASSERT_NE(p, 0u);
  ScriptedHost box;
  box.show = true;  // shown in front: the lock is lifted for that call only
  bool parentEnabled = true;
  uint32_t lockDuringRun = 0;
  box.steps = {[&](ScriptedHost& h) {
    parentEnabled = platform::IsAppWindowEnabled(p);
    lockDuringRun = platform::ForegroundLockTimeout();
    h.EndModal(5);
  }};
  EXPECT_EQ(box.RunModal(p), 5);
  EXPECT_FALSE(parentEnabled);
  EXPECT_EQ(lockDuringRun, 123456u);
  EXPECT_EQ(platform::ForegroundLockTimeout(), 123456u);
  EXPECT_TRUE(platform::IsAppWindowEnabled(p));
  EXPECT_EQ(uifw::ProgramMainWindow(), 0u);
  EXPECT_TRUE(platform::DestroyAppWindow(p));
  platform::SetForegroundLockTimeout(userSetting);
}

TEST_F(WindowHost, RepaintingAProgressBarKeepsNoDrawingObject) {
  ScriptedHost host;
  const WindowHandle w = host.Create(0);
  ASSERT_NE(w, 0u);
  platform::SendWindowMessage(w, platform::kWmPaint, 0, 0);
  const int before = platform::LiveDrawingObjects();
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(host.SetCtrlAttribute(20, "value", std::to_string(i % 101)));
    platform::SendWindowMessage(w, platform::kWmPaint, 0, 0);
  }
  EXPECT_EQ(platform::LiveDrawingObjects(), before);
  EXPECT_NE(host.BackBuffer().width, 0);
  EXPECT_TRUE(platform::DestroyAppWindow(w));
}

// A frame with its view (a message box) that posts one key to its view.
class KeyBox : public uifw::CVuxDialogImpl {
 public:
  explicit KeyBox(uint32_t key) : CVuxDialogImpl(0), key_(key) { view().SetLayoutXml(kLayout); }

 protected:
  bool OnInitDialog() override {
    SetBringToFront(false);
    platform::SetWindowTimer(window(), kStepTimer, 30);
    return true;
  }
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) override {
    handled = msg == platform::kWmTimer && wp == kStepTimer;
    if (handled) {
      platform::KillWindowTimer(window(), kStepTimer);
      platform::SetFocusWindow(view().window());
      platform::PostWindowMessage(view().window(), platform::kWmKeyDown, key_, 1);
    }
    return 0;
  }

 private:
  uint32_t key_;
};

TEST_F(WindowHost, EnterAndEscapeEndAMessageBoxWithOkAndCancel) {
  KeyBox enter(platform::kVkReturn), escape(platform::kVkEscape);
  EXPECT_EQ(enter.RunModal(0), 1);
  EXPECT_EQ(escape.RunModal(0), 2);
}

// A real child window (a native edit box) standing in a `realwnd` inside a
// container that starts hidden.
class EditHost : public uifw::CVuxDialogViewEx {
 public:
  EditHost() : CVuxDialogViewEx(0) {
    SetLayoutXml(R"(<layer title="edit" width="240" height="100">
      <body crbg="FFFFFF">
        <dlg id="30" pos="0,0,-0,-0" show="0">
          <realwnd id="31" pos="20,30,-20,54"/>
        </dlg>
      </body>
    </layer>)");
  }
  std::vector<std::string> notes;
  std::vector<uint32_t> commands;
  WindowHandle edit = 0;

 protected:
  bool OnInitDialog() override {
    edit = platform::CreateEditWindow(window(), 31, platform::Rect{0, 0, 10, 10}, 8);
    return edit != 0;
  }
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    notes.push_back(std::to_string(info.hdr.code) + ":" + std::to_string(info.ctrlId) + ":" +
                    info.ctrlClass);
  }
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t, bool& handled) override {
    handled = false;
    if (msg == platform::kWmCommand) commands.push_back(static_cast<uint32_t>(wp));
    return 0;
  }
};

TEST_F(WindowHost, RealWindowsFollowTheirControlAndItsContainers) {
  EditHost host;
  const WindowHandle w = host.Create(0);
  ASSERT_NE(w, 0u);
  ASSERT_NE(host.edit, 0u);
  ASSERT_TRUE(platform::ShowAppWindow(w, true, false));
  // Laid out: the edit box sits over the control, and the application heard
  // of the move.
  EXPECT_EQ(platform::WindowRect(host.edit), (platform::Rect{20, 30, 220, 54}));
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back(), "2:31:realwnd");
  // Shown while its container is hidden: stays hidden.
  EXPECT_TRUE(host.ShowCtrl(31, true));
  EXPECT_FALSE(platform::IsWindowShown(host.edit));
  EXPECT_TRUE(host.ShowCtrl(30, true));
  EXPECT_TRUE(platform::IsWindowShown(host.edit));
  EXPECT_TRUE(host.ShowCtrl(30, false));
  EXPECT_FALSE(platform::IsWindowShown(host.edit));
  // The box keeps at most its limit and tells its parent of each change.
  host.commands.clear();
  EXPECT_TRUE(platform::SetWindowTitle(host.edit, u"D:\\Vorel"));
  Pump();
  EXPECT_EQ(platform::WindowTitle(host.edit), u"D:\\Vorel");
  ASSERT_FALSE(host.commands.empty());
  EXPECT_EQ(host.commands.back(), 31u | (platform::kEnChange << 16));
  EXPECT_TRUE(platform::DestroyAppWindow(w));
  EXPECT_FALSE(platform::IsAppWindow(host.edit));
}

TEST_F(WindowHost, LayeredWindowsSayThatTheyAre) {
  ScriptedHost plain;
  const WindowHandle a = plain.Create(0);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(platform::SendWindowMessage(a, uifw::kVuxmIsLayered, 0, 0), 0);
  class LayeredHost : public uifw::CVuxDialogViewEx {
   public:
    LayeredHost() : CVuxDialogViewEx(0) {
      SetLayoutXml(R"(<layer title="l" width="120" height="60" layered="1">
        <body><dlg pos="0,0,60,-0" crbg="2882F1"/></body></layer>)");
    }
  } layered;
  const WindowHandle b = layered.Create(0);
  ASSERT_NE(b, 0u);
  EXPECT_TRUE(platform::WindowExStyle(b) & platform::kWsExLayered);
  EXPECT_EQ(platform::SendWindowMessage(b, uifw::kVuxmIsLayered, 0, 0), 1);
  ASSERT_TRUE(platform::ShowAppWindow(b, true, false));
  Pump();
  // What is drawn is opaque; what is not stays transparent (the desktop
  // shows through a layered window there).
  const platform::Pixmap buffer = layered.BackBuffer();
  ASSERT_EQ(buffer.width, 120);
  EXPECT_EQ(buffer.At(30, 30), 0xFF2882F1u);
  EXPECT_EQ(buffer.At(90, 30) >> 24, 0u);
  EXPECT_TRUE(platform::DestroyAppWindow(a));
  EXPECT_TRUE(platform::DestroyAppWindow(b));
}

}  // namespace
