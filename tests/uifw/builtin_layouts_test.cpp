// The shipped layouts and tables, loaded from the program's own resources the
// way the installer loads them: strictly (no tag or attribute nobody knows),
// laid out, and painted by the platform's own drawing (Cairo on the sim, GDI
// and GDI+ under Windows). Pixel probes sit where the colour does not depend
// on how text is rasterised, and expect the same on both platforms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/builtin_ui.h"
#include "support/recording_canvas.h"
#include "uifw/controls.h"
#include "uifw/layout.h"
#include "uifw/pools.h"
#include "uifw/resource_locator.h"

namespace {

using uifw::HostKind;
using uifw::VuxLayout;

struct LayoutInfo {
  uint32_t id;
  HostKind kind;
};
constexpr LayoutInfo kLayouts[] = {
    {11001, HostKind::kViewEx}, {11002, HostKind::kViewEx}, {11003, HostKind::kView},
    {11004, HostKind::kView},   {11005, HostKind::kView},   {11006, HostKind::kViewEx},
    {11007, HostKind::kViewEx}, {11008, HostKind::kViewEx}, {11009, HostKind::kView},
};

class BuiltInLayouts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tables_.loaded()); }
  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
};

// Every control with a four-item position inside a shown parent has area.
void ExpectSizedControls(const uifw::CVuxWindow& c, uint32_t layout, std::string& failures) {
  if (c.position().count == 4 && c.rect().empty())
    failures += std::to_string(layout) + ": " + c.Describe() + "\n";
  if (const auto* dlg = dynamic_cast<const uifw::CVuxDialog*>(&c))
    for (const auto& child : dlg->children()) ExpectSizedControls(*child, layout, failures);
}

TEST_F(BuiltInLayouts, TablesLoadStrictly) {
  for (uint32_t id : {10000u, 10001u, 10002u}) {
    std::string bytes, unknown;
    ASSERT_TRUE(uifw::TheResourceLocator().Load(id, u"xml", bytes)) << id;
    uifw::ClearSkinPool();
    uifw::ClearStylePool();
    uifw::ClearStringPool();
    const bool loaded = id == 10000   ? uifw::LoadSkinDocument(bytes, &unknown)
                        : id == 10001 ? uifw::LoadStyleDocument(bytes, &unknown)
                                      : uifw::LoadStringDocument(bytes, &unknown);
    EXPECT_TRUE(loaded) << id;
    EXPECT_EQ(unknown, "") << id;
  }
  // Every skin's picture is in the program.
  std::string skins;
  ASSERT_TRUE(uifw::TheResourceLocator().Load(10000, u"xml", skins));
  for (size_t at = skins.find("src=\""); at != std::string::npos;
       at = skins.find("src=\"", at + 1)) {
    const uint32_t image = static_cast<uint32_t>(std::atoi(skins.c_str() + at + 5));
    EXPECT_NE(uifw::FindImage(image), nullptr) << "image " << image;
  }
  EXPECT_EQ(uifw::FindString(100), u"正在为您安装 %s");
}

TEST_F(BuiltInLayouts, EveryLayoutLoadsStrictlyLaysOutAndRenders) {
  std::string failures;
  for (const LayoutInfo& info : kLayouts) {
    VuxLayout layout(info.kind);
    ASSERT_TRUE(layout.LoadFromResource(info.id)) << info.id;
    for (const std::string& u : layout.unknown())
      failures += std::to_string(info.id) + ": " + u + "\n";
    ASSERT_GT(layout.layer().width, 0) << info.id;
    ASSERT_GT(layout.layer().height, 0) << info.id;
    const platform::Pixmap picture = layout.Render();
    ASSERT_EQ(picture.width, layout.layer().width) << info.id;
    for (uifw::CVuxDialog* s : {layout.header(), layout.body(), layout.footer()})
      if (s) ExpectSizedControls(*s, info.id, failures);
    testsupport::SaveScreenshot(picture, std::to_string(info.id));
  }
  EXPECT_EQ(failures, "");
}

// The frame a control's class skin is drawn with now: the first picture's
// source left edge over the skin's frame width (-1: none drawn).
std::shared_ptr<uifw::CVuxSkinBase> ClassSkinOf(const uifw::CVuxWindow& c) {
  return c.style().skin.empty() ? nullptr : uifw::FindSkin(c.style().skin);
}

int DrawnFrame(uifw::CVuxWindow& c) {
  const auto skin = ClassSkinOf(c);
  if (!skin || skin->GetSkinSize().width <= 0) return -1;
  uifw::RecordingCanvas canvas;
  c.Paint(canvas);
  for (const std::string& op : canvas.ops()) {
    int w, h, left;
    if (std::sscanf(op.c_str(), "image %dx%d src %d,", &w, &h, &left) == 3)
      return left / skin->GetSkinSize().width;
  }
  return -1;
}

// Every skinned button of every shipped layout shows its faces in the
// state it is in: the raw-state buttons (`button`, `dlgbtn`) have three
// faces, so held down under the pointer (hovered and pressed, 3) they wrap
// to frame 0 and never reach a disabled face; the start button
// (`dlgbtnEx2`) shows pressed as frame 2 and disabled as frame 3.
void CheckButtonFaces(uifw::CVuxWindow& c, uint32_t layout, int& checked, std::string& failures) {
  using uifw::kStateDisabled, uifw::kStateHidden, uifw::kStateHovered, uifw::kStatePressed;
  // A hidden button (shown later) is looked at as shown.
  const uint32_t all = kStateHovered | kStatePressed | kStateDisabled | kStateHidden;
  struct Row {
    uint32_t state;
    int frame;
  };
  static const Row kRaw[] = {
      {0, 0}, {kStateHovered, 1}, {kStatePressed, 2}, {kStateHovered | kStatePressed, 0}};
  static const Row kIndexed[] = {
      {kStateHovered, 1}, {kStateHovered | kStatePressed, 2}, {kStateDisabled, 3}};
  const bool raw = c.tag() == "button" || c.tag() == "dlgbtn";
  if ((raw || c.tag() == "dlgbtnEx2") && ClassSkinOf(c)) {
    ++checked;
    const uint32_t before = c.state();
    for (const Row& row : raw ? std::vector<Row>(std::begin(kRaw), std::end(kRaw))
                              : std::vector<Row>(std::begin(kIndexed), std::end(kIndexed))) {
      c.ChangeState(row.state, all & ~row.state);
      const int frame = DrawnFrame(c);
      if (frame != row.frame)
        failures += std::to_string(layout) + " " + c.tag() + " " + std::to_string(c.id()) +
                    " state " + std::to_string(row.state) + ": frame " + std::to_string(frame) +
                    ", expected " + std::to_string(row.frame) + "\n";
    }
    c.ChangeState(before, all & ~before);
  }
  if (auto* dlg = dynamic_cast<uifw::CVuxDialog*>(&c))
    for (const auto& child : dlg->children()) CheckButtonFaces(*child, layout, checked, failures);
}

TEST_F(BuiltInLayouts, ButtonsShowTheirFacesAndNeverTheDisabledOneWhenPressed) {
  std::string failures;
  int checked = 0;
  for (const LayoutInfo& info : kLayouts) {
    VuxLayout layout(info.kind);
    ASSERT_TRUE(layout.LoadFromResource(info.id)) << info.id;
    layout.Layout(layout.layer().width, layout.layer().height);
    for (uifw::CVuxDialog* s : {layout.header(), layout.body(), layout.footer()})
      if (s) CheckButtonFaces(*s, info.id, checked, failures);
  }
  EXPECT_GE(checked, 15);  // the buttons of all nine layouts
  EXPECT_EQ(failures, "");
}

// ---------------------------------------------------------------------------
// Probes

// A premultiplied pixel over an opaque background.
uint32_t Over(uint32_t src, uint32_t dst) {
  const uint32_t a = src >> 24;
  uint32_t out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, s + d * (255 - a) / 255) << shift;
  }
  return out;
}

::testing::AssertionResult Near(const platform::Pixmap& picture, int x, int y, uint32_t expected) {
  const uint32_t got = picture.At(x, y);
  for (int shift = 0; shift < 32; shift += 8) {
    const int d =
        static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
    if (d > 4 || d < -4) {
      char text[96];
      std::snprintf(text, sizeof text, "(%d,%d) is %08X, expected %08X", x, y, got, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The pixel of a skin's picture at a point of frame `frame`.
uint32_t SkinPixel(const char* skin, uint32_t image, int frameWidth, int frame, int x, int y) {
  const auto picture = uifw::FindImage(image);
  EXPECT_NE(picture, nullptr) << skin;
  return picture ? picture->At(frame * frameWidth + x, y) : 0;
}

TEST_F(BuiltInLayouts, MainWindowPage100Probes) {
  VuxLayout layout(HostKind::kViewEx);
  ASSERT_TRUE(layout.LoadFromResource(11001));
  const platform::Pixmap p = layout.Render();
  testsupport::SaveScreenshot(p, "11001_page100");
  ASSERT_EQ(p.width, 458);
  ASSERT_EQ(p.height, 314);
  const auto banner = uifw::FindImage(3);
  ASSERT_NE(banner, nullptr);
  // The banner is drawn at its own size: its pixels land unchanged.
  for (auto [x, y] : {std::pair{4, 4}, {450, 10}, {200, 200}, {440, 215}})
    EXPECT_TRUE(Near(p, x, y, banner->At(x, y)));
  // The white footer below the banner.
  EXPECT_TRUE(Near(p, 5, 305, 0xFFFFFFFF));
  EXPECT_TRUE(Near(p, 452, 240, 0xFFFFFFFF));
  // The start button's frame 0 (normal), away from its text.
  const uifw::CVuxWindow* start = layout.FindById(101);
  ASSERT_NE(start, nullptr);
  const platform::Rect r = start->rect();
  EXPECT_TRUE(Near(p, r.left + 8, r.top + (r.bottom - r.top) / 2,
                   p.At(r.right - 8, r.top + (r.bottom - r.top) / 2)));
  const uint32_t face = p.At(r.left + 8, r.top + (r.bottom - r.top) / 2);
  EXPECT_GT((face & 0xFF), ((face >> 16) & 0xFF)) << "the start button is blue";
}

TEST_F(BuiltInLayouts, MainWindowProgressProbes) {
  VuxLayout layout(HostKind::kViewEx);
  ASSERT_TRUE(layout.LoadFromResource(11001));
  layout.Layout(458, 314);
  ASSERT_TRUE(layout.ShowCtrl(100, false));
  ASSERT_TRUE(layout.ShowCtrl(200, true));
  ASSERT_TRUE(layout.SetCtrlText(201, u"正在下载，已完成：40%"));
  ASSERT_TRUE(layout.SetCtrlAttribute(206, "value", "40"));
  const platform::Pixmap p = layout.Render();
  testsupport::SaveScreenshot(p, "11001_page200");
  const uifw::CVuxWindow* bar = layout.FindById(206);
  ASSERT_NE(bar, nullptr);
  const platform::Rect r = bar->rect();
  const int y = r.top + r.height() / 2;
  const uint32_t filled = p.At(r.left + r.width() / 5, y);
  const uint32_t empty = p.At(r.right - r.width() / 5, y);
  EXPECT_NE(filled, empty);
  // The fill ends at 40 % of the bar (within its end caps).
  const int end = r.left + 2 + (r.width() - 4) * 40 / 100;
  EXPECT_TRUE(Near(p, end - 3, y, filled));
  EXPECT_TRUE(Near(p, end + 3, y, empty));
}

TEST_F(BuiltInLayouts, MessageBoxProbes) {
  VuxLayout layout(HostKind::kView);
  ASSERT_TRUE(layout.LoadFromResource(11003));
  layout.Layout(354, 180);
  ASSERT_TRUE(layout.SetCtrlText(1003, u"关闭后会中断软件安装流程，"));
  ASSERT_TRUE(layout.ShowCtrl(1004, true));
  ASSERT_TRUE(layout.SetCtrlText(1004, u"是否关闭？"));
  ASSERT_TRUE(layout.ShowCtrl(1008, true));
  ASSERT_TRUE(layout.ShowCtrl(1010, true));
  const platform::Pixmap p = layout.Render();
  testsupport::SaveScreenshot(p, "11003");
  const uint32_t header = 0xFF2882F1;
  EXPECT_TRUE(Near(p, 200, 15, header));
  EXPECT_TRUE(Near(p, 300, 100, 0xFFFFFFFF));
  // The close button's normal frame over the header.
  EXPECT_TRUE(Near(p, 354 - 15, 6, Over(SkinPixel("newclosebtn", 40, 30, 0, 15, 6), header)));
  // The question icon at (24,27) of the body (below the 30-pixel header), at its own size.
  EXPECT_TRUE(Near(p, 24 + 6, 30 + 27 + 24,
                   Over(SkinPixel("circle_blue_question", 34, 48, 0, 6, 24), 0xFFFFFFFF)));
  // Both buttons show their normal frame at their left edge's middle.
  const uifw::CVuxWindow* ok = layout.FindById(1008);
  const uifw::CVuxWindow* cancel = layout.FindById(1010);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(ok->rect().width(), 79);
  const int my = ok->rect().top + ok->rect().height() / 2;
  EXPECT_TRUE(Near(p, ok->rect().left + 3, my, p.At(cancel->rect().left + 3, my)));
}

}  // namespace
