// The hosts' mouse rules as sequences of mouse messages: what the host is
// asked to do and which notifications the application gets, for both hosts.
#include "uifw/mouse_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "support/recording_canvas.h"
#include "support/scratch.h"
#include "uifw/pools.h"

namespace uifw {
namespace {

// Records what the rules ask of the window, one line each.
class RecordingHost : public IMouseHost {
 public:
  // One line per host call, in call order; each case compares the whole list, so both order and
  // count matter.
  std::vector<std::string> events;
  bool capture = false;

  // A click on 1008 reads "notify 1 1008 dlgbtn" and a hover "notify 3 1008": the class and the
  // sub-code appear only when non-empty or non-zero.
  void Notify(const VuxNotify& n) override {
    events.push_back("notify " + std::to_string(n.code) + " " + std::to_string(n.ctrlId) +
                     (n.ctrlClass.empty() ? "" : " " + n.ctrlClass) +
                     (n.subCode ? " " + std::to_string(n.subCode) : ""));
  }
  void TrackMouseLeave() override { events.push_back("track"); }
  // Stores the flag so that HasCapture reports back what the router last asked for.
  void SetCapture(bool c) override {
    capture = c;
    events.push_back(c ? "capture" : "release");
  }
  bool HasCapture() const override { return capture; }
  void TakeFocus() override { events.push_back("focus"); }
  void DragWindow() override { events.push_back("drag"); }
  // Dragging is never refused here, so whether a press drags comes only from the layout and the
  // tag pressed.
  bool CanDrag() const override { return true; }
  void ToggleMaximize() override { events.push_back("maximize"); }
  void OpenHref(std::u16string_view href) override {
    events.push_back("open " + cf::text::ToUtf8(href));
  }
  void SetTip(std::u16string_view tip) override {
    // A cleared tip leaves no line, so in the hover case only "tip close" shows.
    if (!tip.empty()) events.push_back("tip " + cf::text::ToUtf8(tip));
  }
};

// Id 9 is disabled by the fixture. The third dlgbtn has no id and reports as 0. The `notify` bits
// of 11 ask for moves and those of 12 for the leaving. `resize="1"` lets a header double click
// maximize.
constexpr char kLayout[] = R"(<layer width="200" height="100" resize="1">
  <header height="20">
    <text id="5" pos="0,0,50,20">title</text>
    <imgbtn id="1" pos="180,0,200,20" tip="close"/>
  </header>
  <body>
    <dlgbtn id="1008" pos="10,30,60,50"/>
    <link id="7" pos="70,30,120,50" href="https://example.invalid/">link</link>
    <dlgbtn pos="130,30,180,50"/>
    <dlgbtn id="9" pos="10,60,60,80"/>
    <text id="11" pos="70,60,100,80" notify="1">m</text>
    <text id="12" pos="100,60,125,80" notify="2">l</text>
  </body>
</layer>)";

// Points (client coordinates; the body starts below the 20-pixel header)
// inside the controls, and one on the body's empty area.
constexpr Point kTitle{20, 10}, kClose{190, 10}, kButton{30, 60}, kLink{90, 60}, kNoId{150, 60},
    kDisabled{30, 90}, kEmpty{150, 95}, kMoves{85, 90}, kLeaving{112, 90};

// Traced through kLayout: kButton (30,60) is body y 40, inside 1008's 30..50; kDisabled (30,90) is
// body y 70, in 9's 60..80; kMoves x 85 falls in 11's 70..100 and kLeaving x 112 in 12's 100..125.
class MouseRouterTest : public ::testing::Test {
 protected:
  struct Fixture {
    // Members start in declaration order: the measurer before the layout that is given its
    // address, and the layout and host before the router that keeps references to both.
    explicit Fixture(HostKind kind) : layout(kind, &measurer), router(layout, host) {
      EXPECT_TRUE(layout.LoadFromXml(kLayout));
      layout.Layout(200, 100);
      // Disabling 9 after Layout gives the disabled-press case a control to hit.
      layout.FindById(9)->ChangeState(kStateDisabled, 0);
    }
    FixedTextMeasurer measurer;
    VuxLayout layout;
    RecordingHost host;
    VuxMouseRouter router;
  };
  testsupport::Scratch scratch_;  // fonts come from the machine's font list
};

// One op per router entry point; kLeave ignores its point.
enum class Op { kMove, kDown, kUp, kDbl, kRDown, kRUp, kLeave };
struct Step {
  Op op;
  Point at;
};

void Play(VuxMouseRouter& router, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::kMove:
        router.MouseMove(s.at);
        break;
      case Op::kDown:
        router.LButtonDown(s.at);
        break;
      case Op::kUp:
        router.LButtonUp(s.at);
        break;
      case Op::kDbl:
        router.LButtonDblClk(s.at);
        break;
      case Op::kRDown:
        router.RButtonDown(s.at);
        break;
      case Op::kRUp:
        router.RButtonUp(s.at);
        break;
      case Op::kLeave:
        router.MouseLeave();
        break;
    }
  }
}

// Each case builds a fresh Fixture, so hover, press and tracking never carry from one case to the
// next.
TEST_F(MouseRouterTest, Sequences) {
  using O = Op;
  const struct Case {
    const char* what;
    HostKind kind;
    std::vector<Step> steps;
    std::vector<std::string> events;
  } cases[] = {
      {"click",
       HostKind::kViewEx,
       {{O::kMove, kButton}, {O::kDown, kButton}, {O::kUp, kButton}},
       {"track", "notify 3 1008", "capture", "notify 7 1008", "focus", "release",
        "notify 1 1008 dlgbtn"}},
      {"press, move out, release: a leave and no click",
       HostKind::kViewEx,
       {{O::kMove, kButton}, {O::kDown, kButton}, {O::kMove, kEmpty}, {O::kUp, kEmpty}},
       {"track", "notify 3 1008", "capture", "notify 7 1008", "focus", "release", "notify 4 1008"}},
      {"a view moves on while pressed and sends no leave",
       HostKind::kView,
       {{O::kMove, kButton}, {O::kDown, kButton}, {O::kMove, kLink}, {O::kUp, kLink}},
       {"track", "notify 3 1008", "capture", "notify 7 1008", "notify 3 7", "notify 4 1008",
        "focus", "release"}},
      {"a link opens its target instead of a click",
       HostKind::kViewEx,
       {{O::kDown, kLink}, {O::kUp, kLink}},
       {"capture", "notify 7 7", "focus", "release", "open https://example.invalid/"}},
      {"a control without id is pressed but makes no click",
       HostKind::kViewEx,
       {{O::kDown, kNoId}, {O::kUp, kNoId}},
       {"capture", "notify 7 0", "focus", "release"}},
      {"a disabled control ignores the press",
       HostKind::kViewEx,
       {{O::kDown, kDisabled}, {O::kUp, kDisabled}},
       {"focus", "release"}},
      {"a text in the header drags the window",
       HostKind::kViewEx,
       {{O::kDown, kTitle}},
       {"focus", "drag"}},
      {"the header's background drags too",
       HostKind::kView,
       {{O::kDown, {100, 10}}},
       {"focus", "drag"}},
      {"an image button in the header is pressed, not dragged",
       HostKind::kViewEx,
       {{O::kDown, kClose}, {O::kUp, kClose}},
       {"capture", "notify 7 1", "focus", "release", "notify 1 1 imgbtn"}},
      {"hover moves from control to control with the tip",
       HostKind::kViewEx,
       {{O::kMove, kLink}, {O::kMove, kClose}, {O::kMove, kClose}, {O::kMove, {205, 50}}},
       {"track", "notify 3 7", "notify 3 1", "notify 4 7", "tip close", "notify 3 1",
        "notify 4 1"}},
      {"leaving the window ends hover and press",
       HostKind::kViewEx,
       {{O::kMove, kButton}, {O::kDown, kButton}, {O::kLeave, {}}},
       {"track", "notify 3 1008", "capture", "notify 7 1008", "notify 4 1008"}},
      {"double click in a resizable header maximizes",
       HostKind::kViewEx,
       {{O::kDbl, kTitle}},
       {"maximize"}},
      {"double click on a header button does not",
       HostKind::kViewEx,
       {{O::kDbl, kClose}},
       {"focus", "notify 8 1 imgbtn"}},
      {"right button: down and up on the same control",
       HostKind::kViewEx,
       {{O::kRDown, kButton}, {O::kRUp, kButton}},
       {"capture", "notify 9 1008", "release", "notify 13 1008"}},
      {"right button: up elsewhere says nothing",
       HostKind::kViewEx,
       {{O::kRDown, kButton}, {O::kRUp, kLink}},
       {"capture", "notify 9 1008", "release"}},
      {"a view only tells of the right press",
       HostKind::kView,
       {{O::kRDown, kButton}, {O::kRUp, kButton}},
       {"notify 9 1008"}},
      {"controls tell of the moves and the leaving their notify bits ask for",
       HostKind::kViewEx,
       {{O::kMove, kMoves}, {O::kMove, kLeaving}, {O::kMove, kEmpty}},
       {"track", "notify 6 11 wnd 3", "notify 3 11", "notify 3 12", "notify 4 11", "notify 3 0",
        "notify 6 12 wnd 4", "notify 4 12"}},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's `what` text.
    SCOPED_TRACE(c.what);
    Fixture f(c.kind);
    Play(f.router, c.steps);
    EXPECT_EQ(f.host.events, c.events);
  }
}

// The state bits follow the pointer and the button; a control whose look
// changes with its state is repainted, others are not.
TEST_F(MouseRouterTest, StatesAndRepaints) {
  // Starts from an empty pool, because a "hot" left over from another test would win over this
  // definition.
  ClearStylePool();
  // `crhover` makes the class look different when hovered, which is what makes the button need a
  // repaint.
  ASSERT_TRUE(LoadStyleDocument(R"(<style><class name="hot" crhover="FF0000"/></style>)"));
  Fixture f(HostKind::kViewEx);
  CVuxWindow* button = f.layout.FindById(1008);
  ASSERT_TRUE(f.layout.SetCtrlAttribute(1008, "class", "hot"));
  // Hovering the plain button first and draining the invalid area means the next check sees only
  // the repaint the styled button causes.
  f.router.MouseMove(kNoId);
  f.layout.TakeInvalid();
  f.router.MouseMove(kButton);
  EXPECT_EQ(button->state(), kStateHovered);
  EXPECT_EQ(f.layout.TakeInvalid(), button->rect());
  f.router.LButtonDown(kButton);
  EXPECT_EQ(button->state(), kStateHovered | kStatePressed);
  EXPECT_EQ(f.router.pressed(), button->handle());
  // Releasing outside the button ends both its press and its hover, so its state drops to 0.
  f.router.LButtonUp(kEmpty);
  EXPECT_EQ(button->state(), 0u);
  EXPECT_EQ(f.router.pressed(), 0u);
  EXPECT_EQ(f.router.hovered(), 0u);
  f.router.MouseMove(kButton);
  f.router.MouseLeave();
  EXPECT_EQ(button->state(), 0u);
  EXPECT_EQ(f.router.hovered(), 0u);
  f.layout.TakeInvalid();
  f.router.MouseMove(kNoId);  // a plain button looks the same hovered
  // The unstyled control looks the same hovered, so no area is invalidated.
  EXPECT_TRUE(f.layout.TakeInvalid().empty());
  // Empties the pool again so later tests do not see "hot".
  ClearStylePool();
}

// A resizable layout without `resize`, and one that may not be moved.
TEST_F(MouseRouterTest, LayerAttributesGateMaximizeAndDrag) {
  // `resize="1"` is 10 characters, so the replace swaps exactly that attribute and leaves a layout
  // that can neither maximize nor move.
  const std::string fixed =
      std::string(kLayout).replace(std::string(kLayout).find("resize=\"1\""), 10, "nomove=\"1\"");
  // No Fixture here, so control 9 stays enabled; only the title is used.
  FixedTextMeasurer measurer;
  VuxLayout layout(HostKind::kViewEx, &measurer);
  ASSERT_TRUE(layout.LoadFromXml(fixed));
  layout.Layout(200, 100);
  RecordingHost host;
  VuxMouseRouter router(layout, host);
  // Without `resize` the double click reaches the title as "notify 8 5 text" instead of
  // maximizing. The later press only takes focus, because `nomove` stops the drag.
  router.LButtonDblClk(kTitle);
  router.LButtonDown(kTitle);
  EXPECT_EQ(host.events, (std::vector<std::string>{"focus", "notify 8 5 text", "focus"}));
}

}  // namespace
}  // namespace uifw
