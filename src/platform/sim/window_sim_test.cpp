// The simulated window manager's rules: the order messages come in, sending
// only on the window's own thread, destruction, timers on a manual clock, and
// no hang when nothing can come.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/sim/manual_clock.h"
#include "platform/window.h"

namespace platform {
namespace {

// A window whose procedure writes each message it gets as a line.
struct Recorder {
  std::vector<std::string> lines;
  WindowHandle Make(WindowHandle parent = 0, intptr_t create_answer = 0) {
    WindowSpec spec;
    spec.rect = Rect{100, 100, 300, 200};
    spec.parent = parent;
    spec.proc = [this, create_answer](WindowHandle w, uint32_t msg, uintptr_t wp,
                                      intptr_t lp) -> intptr_t {
      lines.push_back(std::to_string(msg) + (wp ? " " + std::to_string(wp) : ""));
      if (msg == kWmCreate) return create_answer;
      return DefaultWindowProc(w, msg, wp, lp);
    };
    return CreateAppWindow(spec);
  }
};

// Takes and dispatches every message there is now; returns what the loop saw.
std::vector<std::string> Drain() {
  std::vector<std::string> seen;
  WindowMessage m;
  while (PeekWindowMessage(m, true)) {
    seen.push_back(m.message == kWmQuit ? "quit " + std::to_string(m.wparam)
                                        : std::to_string(m.message));
    if (m.message == kWmQuit) break;
    DispatchWindowMessage(m);
  }
  return seen;
}

TEST(WindowManagerSim, MessagesComePostedThenQuitThenPaintThenTimers) {
  sim::ManualClock clock;
  Recorder r;
  const WindowHandle w = r.Make();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(r.lines, std::vector<std::string>{"1"});  // WM_CREATE, sent
  ASSERT_TRUE(SetWindowTimer(w, 7, 100));
  InvalidateWindow(w, nullptr);
  ASSERT_TRUE(PostWindowMessage(w, kWmUser + 1, 0, 0));
  ASSERT_TRUE(PostWindowMessage(w, kWmUser + 2, 0, 0));
  clock.Advance(100);
  // Posted first, then the paint (validated by the default procedure), then
  // the timer, which is due again only a period later.
  EXPECT_EQ(Drain(), (std::vector<std::string>{"1025", "1026", "15", "275"}));
  EXPECT_EQ(Drain(), std::vector<std::string>{});
  clock.Advance(99);
  EXPECT_EQ(Drain(), std::vector<std::string>{});
  clock.Advance(1);
  EXPECT_EQ(Drain(), std::vector<std::string>{"275"});

  // A quit comes after the posted messages but before painting and timers.
  InvalidateWindow(w, nullptr);
  clock.Advance(100);
  PostWindowMessage(w, kWmUser + 3, 0, 0);
  PostQuit(4);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"1027", "quit 4"}));
  WindowMessage m;
  EXPECT_EQ(GetWindowMessage(m), 1);
  EXPECT_EQ(m.message, kWmPaint);
  EXPECT_TRUE(KillWindowTimer(w, 7));
  EXPECT_FALSE(KillWindowTimer(w, 7));
  EXPECT_TRUE(DestroyAppWindow(w));
}

TEST(WindowManagerSim, InvalidRectanglesUniteWithinTheClientArea) {
  Recorder r;
  const WindowHandle w = r.Make();
  const Rect a{10, 10, 20, 20}, b{150, 90, 400, 400};
  InvalidateWindow(w, &a);
  InvalidateWindow(w, &b);
  EXPECT_EQ(ValidateWindow(w), (Rect{10, 10, 200, 100}));
  EXPECT_TRUE(ValidateWindow(w).empty());
  DestroyAppWindow(w);
}

TEST(WindowManagerSim, CreateRefusedDestroyAndChildren) {
  Recorder refused;
  EXPECT_EQ(refused.Make(0, -1), 0u);
  EXPECT_EQ(refused.lines, (std::vector<std::string>{"1", "2"}));  // created, destroyed

  Recorder parent, child;
  const WindowHandle p = parent.Make();
  const WindowHandle c = child.Make(p);
  ASSERT_NE(c, 0u);
  PostWindowMessage(c, kWmUser, 0, 0);
  SetWindowTimer(c, 1, 10);
  EXPECT_TRUE(DestroyAppWindow(p));
  EXPECT_FALSE(IsAppWindow(p));
  EXPECT_FALSE(IsAppWindow(c));
  EXPECT_EQ(parent.lines.back(), "2");
  EXPECT_EQ(child.lines.back(), "2");
  EXPECT_EQ(Drain(), std::vector<std::string>{});  // its posted message went with it
  EXPECT_FALSE(PostWindowMessage(c, kWmUser, 0, 0));
  EXPECT_FALSE(DestroyAppWindow(c));

  // WM_CLOSE left to the default procedure destroys the window.
  Recorder closing;
  const WindowHandle w = closing.Make();
  SendWindowMessage(w, kWmClose, 0, 0);
  EXPECT_FALSE(IsAppWindow(w));
}

TEST(WindowManagerSim, OtherThreadsPostButNeverSendOrDestroy) {
  Recorder r;
  const WindowHandle w = r.Make();
  std::thread other([w] {
    EXPECT_EQ(SendWindowMessage(w, kWmUser, 0, 0), 0);
    EXPECT_FALSE(DestroyAppWindow(w));
    EXPECT_TRUE(PostWindowMessage(w, kWmUser + 5, 9, 0));
  });
  // The wait ends when the other thread's message arrives.
  WindowMessage m;
  ASSERT_EQ(GetWindowMessage(m), 1);
  EXPECT_EQ(m.message, kWmUser + 5);
  other.join();
  DispatchWindowMessage(m);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"1", "1029 9"}));  // never the send
  EXPECT_TRUE(DestroyAppWindow(w));
}

TEST(WindowManagerSim, NothingCanComeWhileTimeStandsStill) {
  sim::ManualClock clock;
  Recorder r;
  const WindowHandle w = r.Make();
  SetWindowTimer(w, 1, 1000);  // due only when the test moves the clock
  WindowMessage m;
  EXPECT_EQ(GetWindowMessage(m), -1);
  clock.Advance(1000);
  EXPECT_EQ(GetWindowMessage(m), 1);
  EXPECT_EQ(m.message, kWmTimer);
  DestroyAppWindow(w);
}

}  // namespace
}  // namespace platform
