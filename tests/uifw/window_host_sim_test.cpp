// The hosts under the simulated pointer: dragging by the header, maximizing
// by double click, pressing and leaving, tips and cursors, and the modal
// loop's ends (a quit that arrives while it waits, a script that runs dry).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/manual_clock.h"
#include "platform/sim/ui_script.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "uifw/host.h"
#include "uifw/pools.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using platform::sim::UiScript;

// Builds a 200 by 120 layer; the caller's attributes go into its tag, and an empty string keeps
// the defaults. The tests' points assume body positions start under the 30-pixel header: (50,83)
// lands on button 21, (120,78) on link 22, and x 170 to 200 at the top is close button 11.
std::string Layout(const char* layerAttributes) {
  return std::string("<layer title=\"host\" width=\"200\" height=\"120\" ") + layerAttributes + R"(>
  <header height="30" crbg="2882F1">
    <text id="10" pos="0,0,-40,30" tip="标题提示">标题</text>
    <imgbtn id="11" pos="-30,0,-0,30" skin="newclosebtn" tip="关闭"/>
  </header>
  <body crbg="FFFFFF">
    <dlgbtn id="21" pos="10,40,90,66" class="lite_msg_box_btn_blue_middle"><text pos="0,0,-0,-0">确定</text></dlgbtn>
    <link id="22" pos="100,40,180,56" class="link_blue" href="https://example.invalid/">链接</link>
  </body>
</layer>)";
}

class Host : public uifw::CVuxDialogViewEx {
 public:
  explicit Host(const char* layer) : CVuxDialogViewEx(0) { SetLayoutXml(Layout(layer)); }
  std::vector<std::string> notes;

 protected:
  // Each notification becomes "code:ctrlId". A line equal to the one before it is dropped, so a
  // run of identical notifications leaves one entry. A click on 11 ends the loop with 11, which is
  // how every script's last click makes RunModal return.
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    const std::string line = std::to_string(info.hdr.code) + ":" + std::to_string(info.ctrlId);
    if (notes.empty() || notes.back() != line) notes.push_back(line);
    if (info.hdr.code == uifw::kVuxnClick && info.ctrlId == 11) EndModal(11);
  }
};

class WindowHostSim : public ::testing::Test {
 protected:
  // The built-in tables must load before any layout is used. Parking the simulated pointer at
  // (2,2) means no test begins with the pointer over a control left there by an earlier test.
  void SetUp() override {
    ASSERT_TRUE(tables_.loaded());
    platform::sim::InjectMouseMove(Point{2, 2});
  }
  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
};

// A point of the window in screen coordinates.
Point At(const Host& h, int x, int y) { return platform::ClientToScreen(h.window(), Point{x, y}); }

TEST_F(WindowHostSim, HeaderDragsTheWindowButNotByItsButtons) {
  struct Case {
    const char* layer;
    int x, y;  // where the press lands
    bool moves;
  } cases[] = {
      {"", 20, 15, true},               // the title text
      {"", 185, 15, false},             // the close button
      {"nomove=\"1\"", 20, 15, false},  // a window that must not move
  };
  // Each case gets a fresh host. The press is followed by a move of (40,25) while held, and the
  // window's rectangle is compared before and after. The closing click at (192,8) falls inside
  // button 11.
  for (const Case& c : cases) {
    Host host(c.layer);
    Rect before, after;
    UiScript script;
    script.Move([&] { return At(host, c.x, c.y); })
        .Do([&] { before = platform::WindowRect(host.window()); })
        .Press()
        .Move([&] {
          // At is read before the window has moved, so this is the press point shifted by the
          // expected offset.
          return Point{At(host, c.x, c.y).x + 40, At(host, c.x, c.y).y + 25};
        })
        .Release()
        .Do([&] { after = platform::WindowRect(host.window()); })
        .Move([&] { return At(host, 192, 8); })
        .Press()
        .Release();
    EXPECT_EQ(host.RunModal(0), 11) << c.layer;
    EXPECT_EQ(after.left - before.left, c.moves ? 40 : 0) << c.layer << " " << c.x;
    EXPECT_EQ(after.top - before.top, c.moves ? 25 : 0) << c.layer << " " << c.x;
  }
}

TEST_F(WindowHostSim, HeaderDoubleClickMaximizesOnlyAResizableWindow) {
  for (const char* layer : {"resize=\"1\"", ""}) {
    // True only for "resize=\"1\"", so the first pass expects a maximize and the second expects
    // nothing.
    const bool resizable = *layer != 0;
    Host host(layer);
    Rect maximized, restored, before;
    UiScript script;
    // Two press-release pairs at one point make a double click. The second double click, at the
    // same client point, restores the window.
    script.Move([&] { return At(host, 20, 15); })
        .Do([&] { before = platform::WindowRect(host.window()); })
        .Press()
        .Release()
        .Press()
        .Release()
        .Do([&] { maximized = platform::WindowRect(host.window()); })
        .Move([&] { return At(host, 20, 15); })
        .Press()
        .Release()
        .Press()
        .Release()
        .Do([&] { restored = platform::WindowRect(host.window()); })
        .Move([&] { return At(host, 185, 15); })
        .Press()
        .Release();
    EXPECT_EQ(host.RunModal(0), 11);
    // A resizable window fills the work area. Otherwise the double click leaves the rectangle as
    // it was.
    EXPECT_EQ(maximized, resizable ? platform::WorkArea() : before) << layer;
    EXPECT_EQ(restored, before) << layer;
  }
}

TEST_F(WindowHostSim, PressMoveOutAndReleaseLeavesWithoutAClick) {
  Host host("");
  UiScript script;
  // (50,110) lies below the button's 40 to 66 band, so the release happens outside it.
  script.Move([&] { return At(host, 50, 83); })
      .Press()
      .Move([&] { return At(host, 50, 110); })
      .Release()
      // A link opens its address and never clicks.
      .Move([&] { return At(host, 120, 78); })
      .Press()
      .Release()
      .Move([&] { return At(host, 185, 15); })
      .Press()
      .Release();
  EXPECT_EQ(host.RunModal(0), 11);
  // Moves while pressed are the pressed button's alone; released outside, it
  // is left without a click; the link is pressed but opens its address.
  EXPECT_EQ(host.notes, (std::vector<std::string>{"3:21", "7:21", "4:21", "3:22", "7:22", "3:11",
                                                  "4:22", "7:11", "1:11"}));
}

TEST_F(WindowHostSim, TipsAndCursorsFollowThePointer) {
  // The host is resizable. (198,80) lies 2 pixels inside its 200-pixel right edge, where a
  // horizontal sizing cursor is expected.
  Host host("resize=\"1\"");
  std::u16string tipOverTitle, tipOverClose;
  platform::CursorShape overLink{}, onRightBorder{}, overBody{};
  UiScript script;
  script.Move([&] { return At(host, 20, 15); })
      .Do([&] { tipOverTitle = platform::sim::TooltipTextOf(host.window()); })
      .Move([&] { return At(host, 185, 15); })
      .Do([&] { tipOverClose = platform::sim::TooltipTextOf(host.window()); })
      .Move([&] { return At(host, 120, 78); })
      .Do([&] { overLink = platform::sim::CurrentCursorShape(); })
      .Move([&] { return At(host, 198, 80); })
      .Do([&] { onRightBorder = platform::sim::CurrentCursorShape(); })
      .Move([&] { return At(host, 50, 110); })
      .Do([&] { overBody = platform::sim::CurrentCursorShape(); })
      .Move([&] { return At(host, 185, 15); })
      .Press()
      .Release();
  EXPECT_EQ(host.RunModal(0), 11);
  EXPECT_EQ(tipOverTitle, u"标题提示");
  EXPECT_EQ(tipOverClose, u"关闭");
  EXPECT_EQ(overLink, platform::CursorShape::kHand);
  EXPECT_EQ(onRightBorder, platform::CursorShape::kSizeWE);
  EXPECT_EQ(overBody, platform::CursorShape::kArrow);
}

TEST_F(WindowHostSim, AQuitTakenWhileWaitingIsPostedAgainAndADryScriptEndsTheLoop) {
  {
    // The quit is taken inside RunModal's wait, so RunModal returns 0. It is then posted again,
    // which lets the next GetWindowMessage see it with its code 9.
    Host host("");
    UiScript script;
    script.Do([] { platform::PostQuit(9); });  // runs inside the loop's wait
    EXPECT_EQ(host.RunModal(0), 0);
    platform::WindowMessage m;
    ASSERT_EQ(platform::GetWindowMessage(m), 0);
    EXPECT_EQ(m.wparam, 9u);
  }
  {
    platform::sim::ManualClock clock;  // nothing can come: every wait fails
    Host host("");
    UiScript script;
    // The script is empty, so the loop ends with 0 and the host's window is destroyed.
    EXPECT_EQ(host.RunModal(0), 0);
    EXPECT_TRUE(script.ranDry());
    EXPECT_FALSE(platform::IsAppWindow(host.window()));
  }
}

}  // namespace
