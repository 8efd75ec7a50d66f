// The layout language: positions, sections, window styles, loading rules,
// hit testing and painting order, measured with the fixed text rule so the
// results are the same on every platform.
#include "uifw/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "support/recording_canvas.h"
#include "support/scratch.h"
#include "uifw/controls.h"
#include "uifw/pools.h"

namespace uifw {
namespace {

// Fonts come from the machine's font list: a scratch machine on the sim.
class LayoutTest : public ::testing::Test {
 protected:
  testsupport::Scratch scratch_;
};
class LayoutPositions : public LayoutTest {};
class LayoutSections : public LayoutTest {};
class LayoutRoot : public LayoutTest {};
class LayoutLoading : public LayoutTest {};
class LayoutHitTest : public LayoutTest {};
class LayoutPaint : public LayoutTest {};
class LayoutStyle : public LayoutTest {};

// The measurer is declared before the layout, so it is constructed first and the pointer handed to
// the layout in the initializer refers to a live object. Body returns this pair through a
// unique_ptr, which keeps both members at fixed addresses while the pointer is in use.
struct LoadedLayout {
  explicit LoadedLayout(HostKind kind) : layout(kind, &measurer) {}
  FixedTextMeasurer measurer;
  VuxLayout layout;
};

// A 400 × 300 body holding `controls`.
std::unique_ptr<LoadedLayout> Body(const std::string& controls, HostKind kind = HostKind::kViewEx) {
  // The load result goes to EXPECT_TRUE, not ASSERT_TRUE, so a failed load is reported but the
  // layout is still laid out at 400 × 300, the same size the layer declares, and returned to the
  // caller.
  auto l = std::make_unique<LoadedLayout>(kind);
  EXPECT_TRUE(l->layout.LoadFromXml("<layer width=\"400\" height=\"300\"><body>" + controls +
                                    "</body></layer>"));
  l->layout.Layout(400, 300);
  return l;
}

// A missing control yields the rectangle {-1, -1, -1, -1}, which matches no expected value. The
// caller's comparison therefore fails as well, after EXPECT_NE has already named the id.
Rect RectOf(const VuxLayout& layout, int id) {
  const CVuxWindow* c = layout.FindById(id);
  EXPECT_NE(c, nullptr) << "control " << id;
  return c ? c->rect() : Rect{-1, -1, -1, -1};
}

// Each case lays out one control with id 1 in the 400 × 300 body and compares its left, top, right
// and bottom. A minus counts from the far edge and a bar from the centre. For example, "-60,0"
// with "abcd" (6 pixels per character, so 24 wide) gives left 400 − 60 = 340 and right 364, and
// "|-100,45,|100,255" gives 200 − 100 = 100 to 200 + 100 = 300. In "0,-56,-0,-0" the top is 300 −
// 56 = 244.
TEST_F(LayoutPositions, Table) {
  // Text of the fixed rule: "ab" is 12 × 12 at the base font.
  struct Case {
    const char* element;
    Rect expected;
  } cases[] = {
      {"<text id=\"1\" pos=\"10,7\">ab</text>", {10, 7, 22, 19}},
      {"<dlg id=\"1\" pos=\"0,0,-0,-0\"/>", {0, 0, 400, 300}},
      {"<text id=\"1\" pos=\"-60,0\">abcd</text>", {340, 0, 364, 12}},
      {"<dlg id=\"1\" pos=\"|-100,45,|100,255\"/>", {100, 45, 300, 255}},
      {"<dlg id=\"1\" pos=\"0,-56,-0,-0\"/>", {0, 244, 400, 300}},
      {"<dlg id=\"1\" pos=\"10,10,w100,h20\"/>", {10, 10, 110, 30}},
      {"<dlg id=\"1\" pos=\"|0,|0\"/>", {200, 150, 200, 150}},
      // 1, 3 and 5 items are no position: top-left, content size.
      {"<text id=\"1\" pos=\"10\">ab</text>", {0, 0, 12, 12}},
      {"<text id=\"1\" pos=\"10,10,20\">ab</text>", {0, 0, 12, 12}},
      {"<text id=\"1\" pos=\"1,2,3,4,5\">ab</text>", {0, 0, 12, 12}},
      // Without a position the size attributes apply.
      {"<text id=\"1\" width=\"50\" height=\"full\">ab</text>", {0, 0, 50, 300}},
      {"<text id=\"1\" width=\"full\">ab</text>", {0, 0, 400, 12}},
      {"<text id=\"1\" width=\"0\" height=\"x\">ab</text>", {0, 0, 12, 12}},
      // A valid position wins over the size attributes.
      {"<text id=\"1\" pos=\"5,5\" width=\"50\" height=\"50\">ab</text>", {5, 5, 17, 17}},
      // Numbers saturate instead of wrapping.
      {"<dlg id=\"1\" pos=\"99999999999,0,-0,10\"/>", {32767, 0, 32767, 10}},
      {"<text id=\"1\" width=\"99999999999\">ab</text>", {0, 0, 32767, 12}},
      // A rectangle whose far edge lies before its near edge is empty.
      {"<dlg id=\"1\" pos=\"100,100,50,50\"/>", {100, 100, 100, 100}},
  };
  // Every case builds its own layout through Body, so no case sees another's controls. The element
  // text is streamed into the failure message to name the failing case.
  for (const Case& c : cases) {
    auto l = Body(c.element);
    EXPECT_EQ(RectOf(l->layout, 1), c.expected) << c.element;
  }
}

// The first two fields of a PosItem record the bar and minus prefixes, and the third holds the
// magnitude: "|-100" keeps 100 with both flags set. "w10" becomes 100 + 10 = 110 with no flags of
// its own, and "-h20" becomes 45 + 20 = 65 and keeps its minus flag. A count of 0 means the string
// gave no usable position.
TEST_F(LayoutPositions, ParserItems) {
  const Position p = ParsePosition("|-100,45,w10,-h20");
  ASSERT_EQ(p.count, 4);
  EXPECT_EQ(p.items[0], (PosItem{true, true, 100}));
  EXPECT_EQ(p.items[1], (PosItem{false, false, 45}));
  EXPECT_EQ(p.items[2], (PosItem{false, false, 110}));  // w adds the first item
  EXPECT_EQ(p.items[3], (PosItem{false, true, 65}));    // h adds the second
  EXPECT_EQ(ParsePosition("").count, 0);
  EXPECT_EQ(ParsePosition("1,2,3").count, 0);
  EXPECT_EQ(ParsePosition("a,b").count, 2);  // items without digits read 0
}

// Class "pad" gives control 1 margins of 5 across and 7 down, so its child area is 15..385 by
// 17..283, and control 2's full-size position fills exactly that. Rectangles are in body
// coordinates, not relative to the parent. Control 3's "-0,-0" puts its top-left at the parent's
// far corner, and its 12 × 12 text size then runs past that corner to 397, 295.
TEST_F(LayoutPositions, ParentMarginsAndNesting) {
  // The style pool belongs to no layout, so it is emptied before loading and again at the end;
  // otherwise class "pad" would stay visible to later tests.
  ClearStylePool();
  ASSERT_TRUE(
      LoadStyleDocument("<style><class name=\"pad\" x-margin=\"5\" y-margin=\"7\"/></style>"));
  auto l = Body(
      "<dlg id=\"1\" class=\"pad\" pos=\"10,10,-10,-10\">"
      "  <dlg id=\"2\" pos=\"0,0,-0,-0\"><text id=\"3\" pos=\"-0,-0\">ab</text></dlg>"
      "</dlg>");
  EXPECT_EQ(RectOf(l->layout, 1), (Rect{10, 10, 390, 290}));
  EXPECT_EQ(RectOf(l->layout, 2), (Rect{15, 17, 385, 283}));
  EXPECT_EQ(RectOf(l->layout, 3), (Rect{385, 283, 397, 295}));
  ClearStylePool();
}

// A packet's style table is read from the packet as it is: margins and
// spacings at the ends of the integers are taken as the largest sane values,
// and laying out and painting with them stays within the arithmetic (the
// sanitizers watch).
TEST_F(LayoutPositions, StyleNumbersAreBoundedBeforeAnyArithmetic) {
  // Every style number is clamped into −32767..32767 when the document is read. The largest int
  // becomes 32767, the smallest becomes −32767 rather than −32768, and the eleven-digit spacing
  // also becomes 32767.
  ClearStylePool();
  ASSERT_TRUE(
      LoadStyleDocument(R"(<style><class name="huge" x-margin="2147483647" y-margin="-2147483648" )"
                        R"(spacing="99999999999" linespacing="2147483647"/>)"
                        R"(<class name="wide" margin="2147483647"/></style>)"));
  EXPECT_EQ(FindStyle("huge").xMargin, 32767);
  EXPECT_EQ(FindStyle("huge").yMargin, -32767);
  EXPECT_EQ(FindStyle("huge").spacing, 32767);
  EXPECT_EQ(FindStyle("huge").linespacing, 32767);
  // Class "wide" sets only "margin", and its y margin reads 32767, so the one attribute feeds the
  // vertical margin too.
  EXPECT_EQ(FindStyle("wide").yMargin, 32767);
  auto l = Body(
      "<dlg id=\"1\" class=\"huge\" pos=\"0,0,-0,-0\">"
      "  <text id=\"2\" class=\"huge\" pos=\"0,0,-0,-0\">正在下载</text>"
      "  <richtext id=\"3\" class=\"huge\" pos=\"0,0,-0,-0\">a b c d</richtext>"
      "  <richtext2 id=\"4\" class=\"wide\" pos=\"0,0,-0,-0\">a b c d e f</richtext2>"
      "</dlg>");
  // No painting operation is checked here; the test's point is that laying out and painting these
  // bounded values runs to the end.
  RecordingCanvas canvas;
  l->layout.Paint(canvas, Rect{0, 0, 400, 300});
  ClearStylePool();
}

// The header is placed at the top and the footer at the bottom whatever their order in the
// document. The header's width and pos attributes have no effect on its rectangle, and its height
// of 30, not the second header's 99, is the one applied. The body takes the rows between them: 30
// to 200 − 40 = 160.
TEST_F(LayoutSections, PlacesHeaderBodyFooter) {
  FixedTextMeasurer m;
  VuxLayout l(HostKind::kViewEx, &m);
  ASSERT_TRUE(l.LoadFromXml(
      "<layer width=\"300\" height=\"200\"><footer height=\"40\"/><header height=\"30\" "
      "width=\"999\" pos=\"5,5,6,6\"/><body/><header height=\"99\"/></layer>"));
  l.Layout(300, 200);
  EXPECT_EQ(l.header()->rect(), (Rect{0, 0, 300, 30}));
  EXPECT_EQ(l.footer()->rect(), (Rect{0, 160, 300, 200}));
  EXPECT_EQ(l.body()->rect(), (Rect{0, 30, 300, 160}));
}

// A "full" header fills the whole 300 × 200 area only for a kViewEx host whose layer has no body.
// For a kView host, or alongside a body, it gets a height of 0.
TEST_F(LayoutSections, FullHeaderOnlyInViewEx) {
  const char* xml = "<layer width=\"300\" height=\"200\"><header height=\"full\"/></layer>";
  FixedTextMeasurer m;
  VuxLayout ex(HostKind::kViewEx, &m), view(HostKind::kView, &m);
  ASSERT_TRUE(ex.LoadFromXml(xml));
  ASSERT_TRUE(view.LoadFromXml(xml));
  ex.Layout(300, 200);
  view.Layout(300, 200);
  EXPECT_EQ(ex.header()->rect(), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(view.header()->rect(), (Rect{0, 0, 300, 0}));
  // With a body the header is not "full" either.
  VuxLayout withBody(HostKind::kViewEx, &m);
  // This layer declares no size; the rectangles come from the size passed to Layout.
  ASSERT_TRUE(withBody.LoadFromXml("<layer><header height=\"full\"/><body/></layer>"));
  withBody.Layout(300, 200);
  EXPECT_EQ(withBody.header()->rect().height(), 0);
}

// Each case compares the pair returned by styles() after loading only, with no Layout call. Under
// kView, "layered" gives the same pair as no attributes at all. With "child", resize, noborder and
// layered leave the pair unchanged, for either host kind.
TEST_F(LayoutRoot, WindowStyles) {
  struct Case {
    const char* attributes;
    HostKind kind;
    WindowStyles expected;
  } cases[] = {
      {"", HostKind::kViewEx, {0x800A0000, 0x00010300}},
      {"resize=\"1\"", HostKind::kViewEx, {0x800F0000, 0x00010300}},
      {"noborder=\"1\"", HostKind::kViewEx, {0x800A0000, 0x00010088}},
      {"appwin=\"1\" layered=\"1\"", HostKind::kViewEx, {0x800A0000, 0x000D0300}},
      {"layered=\"1\"", HostKind::kView, {0x800A0000, 0x00010300}},
      {"child=\"1\" resize=\"1\" noborder=\"1\" layered=\"1\"",
       HostKind::kViewEx,
       {0x46010000, 0x00010000}},
      {"child=\"1\" layered=\"1\"", HostKind::kView, {0x46010000, 0x00010000}},
  };
  for (const Case& c : cases) {
    VuxLayout l(c.kind);
    ASSERT_TRUE(l.LoadFromXml(std::string("<layer ") + c.attributes + "/>"));
    EXPECT_EQ(l.styles(), c.expected) << c.attributes;
  }
}

// An unclosed body, a root other than layer, and empty input each make LoadFromXml return false,
// and body() stays null afterwards. The same object then loads a valid document. Sizes read their
// leading digits ("12px" gives 12, "abc" gives 0), and the title is kept as UTF-16 text.
TEST_F(LayoutRoot, RejectsBadDocuments) {
  VuxLayout l(HostKind::kViewEx);
  EXPECT_FALSE(l.LoadFromXml("<layer><body></layer>"));
  EXPECT_FALSE(l.LoadFromXml("<window/>"));
  EXPECT_FALSE(l.LoadFromXml(""));
  EXPECT_EQ(l.body(), nullptr);
  ASSERT_TRUE(l.LoadFromXml("<layer width=\"12px\" height=\"abc\" title=\"确定\"/>"));
  EXPECT_EQ(l.layer().width, 12);
  EXPECT_EQ(l.layer().height, 0);
  EXPECT_EQ(l.layer().title, u"确定");
}

// A known attribute with a value it does not accept ("align" set to "sideways") is not listed, but
// an unknown attribute name is. An unknown element is listed once and skipped together with its
// whole subtree. Entries appear in document order.
TEST_F(LayoutLoading, UnknownTagsAndAttributes) {
  auto l = Body(
      "<text id=\"1\" valign=\"middle\" align=\"sideways\" colour=\"1\">a</text>"
      "<gizmo id=\"2\"><text id=\"3\"/></gizmo>"
      "<dlg id=\"4\"><text id=\"5\">b</text></dlg>");
  EXPECT_NE(l->layout.FindById(1), nullptr);
  EXPECT_EQ(l->layout.FindById(2), nullptr);
  EXPECT_EQ(l->layout.FindById(3), nullptr);  // skipped with its parent
  EXPECT_NE(l->layout.FindById(5), nullptr);
  const auto& unknown = l->layout.unknown();
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_EQ(unknown[0], "attribute \"colour\" on <text>");
  EXPECT_EQ(unknown[1], "element <gizmo>");
}

// Every tag of the control table is created with the ids 1..N in table order, and each control's
// tag() reads back the name it was created from. A tab is created only inside a tabctrl. The whole
// document yields exactly one entry in the unknown list.
TEST_F(LayoutLoading, EveryTagOfTheTableIsCreated) {
  const char* tags[] = {"dlg",
                        "text",
                        "button",
                        "img",
                        "imgbg",
                        "scrollimg",
                        "progress",
                        "progressex",
                        "imgbtn",
                        "lineargradient",
                        "skinbtn",
                        "realwnd",
                        "realwnd2",
                        "hr",
                        "check",
                        "icon",
                        "tabctrl",
                        "radio",
                        "customradio",
                        "richtext",
                        "link",
                        "memimage",
                        "storageimage",
                        "storageimageex",
                        "imgbtnsized",
                        "imggray",
                        "imgex",
                        "imgrotale",
                        "slider",
                        "dlgbtn",
                        "hicon",
                        "fonttext",
                        "listwnd",
                        "scrolldlg",
                        "listitem",
                        "rundrectpath",
                        "rundrect",
                        "expendimg",
                        "realwndex",
                        "shadowtext",
                        "richtextex",
                        "imgex2",
                        "hrex",
                        "listscrollbar",
                        "scrollbar",
                        "dlgbtnEx2",
                        "richtext2",
                        "lineviewex",
                        "pagitem",
                        "animate",
                        "ownereventdlg",
                        "sliderviewex",
                        "composeprogress"};
  std::string controls;
  int id = 1;
  // After this loop id is one past the last table entry, so the check loop below covers exactly
  // the table and indexes it as tags[i − 1].
  for (const char* t : tags)
    controls += "<" + std::string(t) + " id=\"" + std::to_string(id++) + "\"/>";
  controls += "<tabctrl id=\"900\"><tab id=\"901\" title=\"a\"/></tabctrl><tab id=\"902\"/>";
  auto l = Body(controls);
  for (int i = 1; i < id; ++i) {
    const CVuxWindow* c = l->layout.FindById(i);
    ASSERT_NE(c, nullptr) << tags[i - 1];
    EXPECT_EQ(c->tag(), tags[i - 1]);
  }
  EXPECT_NE(l->layout.FindById(901), nullptr);
  EXPECT_EQ(l->layout.FindById(902), nullptr);  // a tab outside a tabctrl
  ASSERT_EQ(l->layout.unknown().size(), 1u);
}

// Control i is nested i levels deep inside the body, so ids measure depth. The control at depth
// kMaxControlDepth is still created, and one two levels deeper is not.
TEST_F(LayoutLoading, DepthIsBounded) {
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "<dlg id=\"" + std::to_string(i + 1) + "\">";
  for (int i = 0; i < 60; ++i) deep += "</dlg>";
  auto l = Body(deep);
  EXPECT_NE(l->layout.FindById(kMaxControlDepth), nullptr);
  EXPECT_EQ(l->layout.FindById(kMaxControlDepth + 2), nullptr);
}

// A show value without leading digits reads 0, so both controls start hidden, yet control 1 still
// has a laid-out rectangle. The first TakeInvalid empties the area left by loading. After that,
// the union covers the old 0,0,12,12 and the new 20,30,44,42, giving 0,0,44,42. Changing the text
// re-measures the control: "abcd" is 24 wide, so right becomes 20 + 24 = 44.
TEST_F(LayoutLoading, ShowAndRuntimeAttributes) {
  auto l =
      Body("<text id=\"1\" show=\"0\" pos=\"0,0\">ab</text><text id=\"2\" show=\"x\">c</text>");
  EXPECT_FALSE(l->layout.FindById(1)->IsShown());
  EXPECT_FALSE(l->layout.FindById(2)->IsShown());  // "x" reads 0
  l->layout.TakeInvalid();
  ASSERT_TRUE(l->layout.SetCtrlAttribute(1, "pos", "20,30"));
  EXPECT_EQ(RectOf(l->layout, 1), (Rect{20, 30, 32, 42}));
  ASSERT_TRUE(l->layout.SetCtrlText(1, u"abcd"));
  EXPECT_EQ(RectOf(l->layout, 1), (Rect{20, 30, 44, 42}));
  EXPECT_EQ(l->layout.TakeInvalid(), (Rect{0, 0, 44, 42}));
  EXPECT_FALSE(l->layout.SetCtrlText(77, u"x"));
}

// Control 2 has no position, so it sits at the dialog's top-left with its 50 × 50 size. Being
// floating, it wins over the later control 3, which covers the whole dialog. After control 3 is
// hidden, (70, 70) falls through the transparent control 4 to dialog 1.
TEST_F(LayoutHitTest, FloatTransparentAndOnlyDrawChild) {
  auto l = Body(
      "<dlg id=\"1\" pos=\"0,0,100,100\">"
      "  <text id=\"2\" width=\"50\" height=\"50\" float=\"1\"/>"
      "  <text id=\"3\" pos=\"0,0,100,100\"/>"
      "  <text id=\"4\" pos=\"60,60,100,100\" transparent=\"1\"/>"
      "</dlg>"
      "<dlgbtn id=\"5\" pos=\"200,0,300,100\"><text id=\"6\" pos=\"0,0,-0,-0\"/></dlgbtn>");
  // −1 stands for "nothing hit" so that it differs from the body's id 0.
  auto at = [&](int x, int y) {
    const CVuxWindow* c = l->layout.ControlAtPoint({x, y});
    return c ? c->id() : -1;
  };
  EXPECT_EQ(at(10, 10), 2);   // floating child before its later sibling
  EXPECT_EQ(at(70, 70), 3);   // transparent never hit
  EXPECT_EQ(at(250, 50), 5);  // a dialog button takes the hits of its children
  EXPECT_EQ(at(350, 50), 0);  // the body itself
  l->layout.ShowCtrl(3, false);
  EXPECT_EQ(at(70, 70), 1);
}

// Painting starts with one clip to the region. Each shown control then fills its background in
// document order, and the hidden control 2 draws nothing. Six-digit colours are written with an FF
// alpha in front, and control 3's own crbg overrides the class's.
TEST_F(LayoutPaint, OrderClipAndHiddenControls) {
  ClearStylePool();
  ASSERT_TRUE(LoadStyleDocument(
      "<style><class name=\"blue\" crbg=\"2882F1\" crtext=\"FFFFFF\" textmode=\"25\"/></style>"));
  auto l = Body(
      "<dlg id=\"1\" class=\"blue\" pos=\"0,0,100,40\"/>"
      "<text id=\"2\" class=\"blue\" pos=\"0,50,100,70\" show=\"0\">hidden</text>"
      "<text id=\"3\" class=\"blue\" pos=\"0,80,100,100\" crbg=\"FF0000\">ok</text>");
  RecordingCanvas canvas;
  l->layout.Paint(canvas, Rect{0, 0, 400, 300});
  const std::vector<std::string> expected = {
      "clip 0,0,400,300",
      "fill 0,0,100,40 #FF2882F1",
      "fill 0,80,100,100 #FFFF0000",
  };
  ASSERT_GE(canvas.ops().size(), 4u);
  EXPECT_EQ(std::vector<std::string>(canvas.ops().begin(), canvas.ops().begin() + 3), expected);
  // Only the first 33 characters are compared: the rectangle, the white text colour and the start
  // of the font part. The rest of the operation is left unchecked.
  EXPECT_EQ(canvas.ops()[3].substr(0, 33), "text 0,80,100,100 #FFFFFFFF f-12/");
  canvas.clear();
  // The smaller region yields only two operations, so controls outside it issue no painting calls.
  l->layout.Paint(canvas, Rect{0, 0, 10, 10});  // a region that meets control 1 only
  EXPECT_EQ(canvas.ops().size(), 2u);
  ClearStylePool();
}

// Text colour: a disabled control takes the class's disabled colour; pressed
// and hovered take the class's colours when it has them; then the control's
// own colour, then the class's.
TEST_F(LayoutStyle, TextColourPrecedence) {
  // Case {2, hovered} shows that the class's hover colour beats the control's own crtext. In case
  // {3, hovered} class "plain" has no hover colour, so the control's own 000006 applies. A class
  // without a disabled colour falls back to CCCCCC.
  ClearStylePool();
  ASSERT_TRUE(LoadStyleDocument(R"(<style>
      <class name="all" crtext="000001" crhover="000002" crpush="000003" crdisabled="000004"/>
      <class name="plain" crtext="000005"/>
    </style>)"));
  auto l = Body(
      "<text id=\"1\" class=\"all\">a</text>"
      "<text id=\"2\" class=\"all\" crtext=\"000006\">a</text>"
      "<text id=\"3\" class=\"plain\" crtext=\"000006\">a</text>"
      "<text id=\"4\" class=\"plain\">a</text>");
  const struct {
    int id;
    uint32_t state;
    const char* expected;
  } cases[] = {
      {1, 0, "000001"},
      {1, kStateHovered, "000002"},
      {1, kStatePressed | kStateHovered, "000003"},
      {1, kStateDisabled | kStatePressed, "000004"},
      {2, 0, "000006"},
      {2, kStateHovered, "000002"},
      {3, kStateHovered, "000006"},  // the class has no hover colour
      {3, kStatePressed, "000006"},
      {4, 0, "000005"},
      {4, kStateDisabled, "CCCCCC"},  // the default disabled colour
  };
  for (const auto& c : cases) {
    CVuxWindow* control = l->layout.FindById(c.id);
    ASSERT_NE(control, nullptr);
    // Passing the case's bits as "add" and their complement as "remove" leaves exactly those state
    // bits set. Each case therefore starts clean, even though several cases reuse the same
    // control.
    control->ChangeState(c.state, ~c.state);
    EXPECT_EQ(control->TextColor(), ParseColor(c.expected)) << c.id << " state " << c.state;
  }
  ClearStylePool();
}

// "%strN%" markers take the string pool's text; anything else stays as written.
TEST_F(LayoutStyle, StringMarkers) {
  // Markers are replaced from left to right. Pool text is inserted as it stands, so its "%s" is
  // not formatted. In "x%str7%%str7" the first marker resolves, and the trailing one, lacking a
  // closing mark, stays literal.
  ClearStringPool();
  ASSERT_TRUE(
      LoadStringDocument("<string><s id=\"7\">七</s><s id=\"100\">正在为您安装 %s</s></string>"));
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"%str7%", u"七"},
      {u"a%str7%b%str100%c", u"a七b正在为您安装 %sc"},
      {u"%str8%", u""},        // a missing string is empty
      {u"%str0%", u"%str0%"},  // 0 is no marker
      {u"%str%", u"%str%"},    // no digits
      {u"%str7", u"%str7"},    // no closing mark
      {u"x%str7%%str7", u"x七%str7"},
      {u"%str99999999999999%", u"%str99999999999999%"},  // too long a number is no marker
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveStringMarkers(c.text), c.expected) << cf::text::ToUtf8(c.text);
  ClearStringPool();
}

// With the YaHei face text is moved up by an amount that grows with the
// font: 2c+2 for bottom-aligned text, 3c+3 for top-aligned, nothing for
// centred text or a class that disables it (c = the font's pixel height less
// the base font's).
TEST_F(LayoutStyle, YaHeiCorrection) {
  ClearStylePool();
  ASSERT_TRUE(LoadStyleDocument(R"(<style>
      <class name="bottom" textmode="28"/>
      <class name="top" textmode="20"/>
      <class name="centre" textmode="24"/>
      <class name="off" textmode="20" yhresizedisable="1"/>
    </style>)"));
  // The base font is process-wide state; ResetFontPool at the end restores it for other tests.
  SetBaseFont(u"微软雅黑", -12);
  ASSERT_TRUE(FaceIsYaHei());
  const struct {
    const char* klass;
    const char* font;
    int shift;
  } cases[] = {
      {"bottom", "0000", 2}, {"bottom", "0400", 10}, {"top", "0000", 3},
      {"top", "0400", 15},   {"centre", "0400", 0},  {"off", "0400", 0},
  };
  // With c = 0 the shifts are 2 and 3. For the larger font, 10 = 2·4 + 2 and 15 = 3·4 + 3, so both
  // rules see the same c for that font.
  for (const auto& c : cases) {
    auto l = Body(std::string("<text id=\"1\" class=\"") + c.klass + "\" font=\"" + c.font +
                  "\" pos=\"0,100,200,140\">ab</text>");
    RecordingCanvas canvas;
    l->layout.Paint(canvas, Rect{0, 0, 400, 300});
    std::string text_op;
    // Only the last text operation is kept. Its rectangle prefix must equal the laid-out one moved
    // up by the shift; for example, "top" with c = 0 expects "text 0,97,200,137 ".
    for (const std::string& op : canvas.ops())
      if (op.rfind("text ", 0) == 0) text_op = op;
    const std::string rect =
        "text 0," + std::to_string(100 - c.shift) + ",200," + std::to_string(140 - c.shift) + " ";
    EXPECT_EQ(text_op.substr(0, rect.size()), rect) << c.klass << " " << c.font << ": " << text_op;
  }
  ResetFontPool();
  ClearStylePool();
}

}  // namespace
}  // namespace uifw
