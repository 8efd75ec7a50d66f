// The simulated machine's Cairo canvas, probed pixel by pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "platform/canvas.h"

namespace platform {
namespace {

// Colours are packed as 0xAARRGGBB: the half-red fill below has 0x80 in the top byte as its alpha,
// and the opacity tests read that byte.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Takes the 8-bit channel that starts at `shift`: 24 is alpha, 16 red, 8 green and 0 blue. For
// example, Channel(0xFFFF7F7F, 8) is 0x7F.
int Channel(uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); }

// Compares each of the four channels on its own within `tolerance`, because blending and scaling
// round. The default of 1 accepts either 0x7F or 0x80 for a half value.
void ExpectNear(uint32_t actual, uint32_t expected, int tolerance = 1) {
  for (int shift : {24, 16, 8, 0}) {
    EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), tolerance)
        << std::hex << "actual 0x" << actual << ", expected 0x" << expected;
  }
}

// The box holding every pixel that differs from `background`; empty if none.
Rect InkBox(const Pixmap& p, uint32_t background) {
  // The box starts inside out (left at the width, right at 0), so the first differing pixel sets
  // all four edges. If no pixel differs, the box stays empty.
  Rect box{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.At(x, y) == background) continue;
      // Right and bottom are exclusive, so a pixel at x widens the box to x + 1.
      box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                 std::max(box.bottom, y + 1)};
    }
  }
  // An empty result is always returned as Rect{}, whatever bounds the loop left behind.
  return box.empty() ? Rect{} : box;
}

Pixmap Solid(int width, int height, uint32_t color) {
  // The pixel count is computed in size_t, so the multiplication is not done in int.
  return Pixmap{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, color)};
}

// A zero or negative side, or a side one past kMaxSurfaceSide, gives no surface. A new surface
// starts with every pixel 0, and no drawing objects are left alive afterwards.
TEST(CanvasSim, SurfaceLimits) {
  EXPECT_EQ(CreateSurface(0, 10), nullptr);
  EXPECT_EQ(CreateSurface(10, -1), nullptr);
  EXPECT_EQ(CreateSurface(kMaxSurfaceSide + 1, 1), nullptr);
  auto surface = CreateSurface(3, 2);
  ASSERT_NE(surface, nullptr);
  Pixmap p = surface->Snapshot();
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels, std::vector<uint32_t>(6, 0u));
  EXPECT_EQ(LiveDrawingObjects(), 0);
}

TEST(CanvasSim, FillsFramesAndGradients) {
  auto surface = CreateSurface(20, 20);
  Canvas& c = surface->canvas();
  c.FillRect(Rect{0, 0, 20, 20}, kWhite);
  // Alpha 0x80 is about one half: red stays 0xFF, while green and blue become 0xFF × (1 − 0.5) ≈
  // 0x7F. That gives 0xFFFF7F7F within 1.
  c.FillRect(Rect{0, 0, 10, 10}, 0x80FF0000);  // half red over white
  // Draws a one-pixel border on columns 10 and 19 and rows 10 and 19; the pixels from 11 to 18
  // inside stay white.
  c.FrameRect(Rect{10, 10, 20, 20}, kBlue);
  // Passing false runs the gradient across x: black at column 0 to white at column 9, on rows 12
  // and 13. Column 5 therefore has a red channel between 0x60 and 0xA0.
  c.GradientRect(Rect{0, 12, 10, 14}, 0xFF000000, kWhite, false);
  // Passing true runs the gradient down y: red on row 14 to blue on row 19, in columns 0 and 1.
  c.GradientRect(Rect{0, 14, 2, 20}, kRed, kBlue, true);
  Pixmap p = surface->Snapshot();
  ExpectNear(p.At(5, 5), 0xFFFF7F7F);
  // Column 10 is the exclusive right edge of the half-red fill, so this pixel stays white.
  EXPECT_EQ(p.At(10, 5), kWhite);
  // The frame: its outer pixels, not the inside.
  EXPECT_EQ(p.At(10, 10), kBlue);
  EXPECT_EQ(p.At(19, 15), kBlue);
  EXPECT_EQ(p.At(15, 19), kBlue);
  EXPECT_EQ(p.At(11, 11), kWhite);
  EXPECT_EQ(p.At(18, 18), kWhite);
  // Gradient ends take the two colours; the middle lies between.
  ExpectNear(p.At(0, 12), 0xFF000000);
  ExpectNear(p.At(9, 13), kWhite);
  EXPECT_GT(Channel(p.At(5, 12), 16), 0x60);
  EXPECT_LT(Channel(p.At(5, 12), 16), 0xA0);
  ExpectNear(p.At(1, 14), kRed);
  ExpectNear(p.At(0, 19), kBlue);
}

TEST(CanvasSim, ClipSaveRestoreAndTranslate) {
  auto surface = CreateSurface(10, 10);
  Canvas& c = surface->canvas();
  c.Save();
  c.Translate(2, 2);
  // The clip is given in translated coordinates, so it covers surface pixels 2 to 4 in both
  // directions.
  c.ClipRect(Rect{0, 0, 3, 3});  // (2,2)-(5,5) on the surface
  c.FillRect(Rect{-5, -5, 20, 20}, kRed);
  // Restore undoes both the translation and the clip that were set after Save. Without it, the
  // blue fill would be shifted to (10,10) and clipped away.
  c.Restore();
  c.FillRect(Rect{8, 8, 9, 9}, kBlue);  // origin and clip are back
  Pixmap p = surface->Snapshot();
  // The box runs from the red corner at (2,2) to just past the blue pixel at (8,8).
  EXPECT_EQ(InkBox(p, 0), (Rect{2, 2, 9, 9}));
  EXPECT_EQ(p.At(2, 2), kRed);
  EXPECT_EQ(p.At(4, 4), kRed);
  // (5,5) lies on the clip's exclusive edge, so the oversized red fill does not reach it.
  EXPECT_EQ(p.At(5, 5), 0u);
  EXPECT_EQ(p.At(8, 8), kBlue);
}

TEST(CanvasSim, StretchedImageFillsItsDestination) {
  Pixmap image{3, 1, {kRed, 0xFF00FF00, kBlue}};
  auto surface = CreateSurface(420, 4);
  // The 3-pixel image is stretched to 418 by 2, so each source pixel covers about 139 columns.
  surface->canvas().DrawImage(image, Rect{0, 0, 3, 1}, Rect{1, 1, 419, 3}, 255);
  Pixmap p = surface->Snapshot();
  // Every destination pixel must be fully opaque, so filtering must leave no translucent fringe at
  // the ends or between the colours.
  for (int x = 1; x < 419; ++x) {
    ASSERT_EQ(p.At(x, 1) >> 24, 0xFFu) << x;
    ASSERT_EQ(p.At(x, 2) >> 24, 0xFFu) << x;
  }
  EXPECT_EQ(p.At(0, 1), 0u);
  EXPECT_EQ(p.At(419, 1), 0u);
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_EQ(p.At(418, 1), kBlue);
  // Column 210 lies in the middle of the green pixel's span (about 140 to 278). The tolerance of 8
  // allows for slight filtering.
  ExpectNear(p.At(210, 1), 0xFF00FF00, 8);
}

TEST(CanvasSim, NinePartCopyKeepsCornersAndFillsTheMiddle) {
  // A 6 x 6 picture: 2-pixel corners of their own colours, a grey middle.
  Pixmap image = Solid(6, 6, 0xFF808080);
  // Each corner is chosen by (y >= 4) * 2 + (x >= 4). For example, pixel (5,0) gives 0 * 2 + 1,
  // which is green, the top-right corner.
  const uint32_t corners[4] = {kRed, 0xFF00FF00, kBlue, 0xFFFFFF00};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      if ((x < 2 || x >= 4) && (y < 2 || y >= 4)) {
        image.pixels[y * 6 + x] = corners[(y >= 4) * 2 + (x >= 4)];
      }
    }
  }
  auto surface = CreateSurface(40, 30);
  Canvas& c = surface->canvas();
  // Both images are cut at 2 and 4. On the surface, the 2-pixel corners stay 2 pixels, while the
  // middle band stretches to 36 by 26.
  const int xs[4] = {0, 2, 4, 6}, ys[4] = {0, 2, 4, 6};
  const int dx[4] = {0, 2, 38, 40}, dy[4] = {0, 2, 28, 30};
  // Makes nine draws: corners are copied 1:1, edge bands are stretched along one axis, and the
  // middle is stretched along both.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      c.DrawImage(image, Rect{xs[col], ys[row], xs[col + 1], ys[row + 1]},
                  Rect{dx[col], dy[row], dx[col + 1], dy[row + 1]}, 255);
    }
  }
  Pixmap p = surface->Snapshot();
  EXPECT_EQ(p.At(0, 0), kRed);
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_EQ(p.At(39, 0), 0xFF00FF00u);
  EXPECT_EQ(p.At(0, 29), kBlue);
  EXPECT_EQ(p.At(38, 28), 0xFFFFFF00u);
  // The whole middle must be exactly grey, so no corner colour may bleed across the seams between
  // cells.
  for (int y = 2; y < 28; ++y) {
    for (int x = 2; x < 38; ++x) ASSERT_EQ(p.At(x, y), 0xFF808080u) << x << "," << y;
  }
}

TEST(CanvasSim, ImageOpacityFlipsAndSourceClipping) {
  auto surface = CreateSurface(8, 8);
  Canvas& c = surface->canvas();
  // A 1×1 red pixel is scaled to 2×2 at opacity 128 over transparent pixels. The expected
  // 0x80800000 carries red at the same 0x80 as the alpha.
  c.DrawImage(Solid(1, 1, kRed), Rect{0, 0, 1, 1}, Rect{0, 0, 2, 2}, 128);
  Pixmap twoWide{2, 1, {kRed, kBlue}};
  // kFlipX mirrors the image horizontally, so blue lands at x = 4 and red at x = 5.
  c.DrawImage(twoWide, Rect{0, 0, 2, 1}, Rect{4, 0, 6, 1}, 255, ImageFlip::kFlipX);
  // With kRotate90, the 1×2 source is read in the turned image, where the 2×1 image stands
  // upright: red above, blue below.
  c.DrawImage(twoWide, Rect{0, 0, 1, 2}, Rect{4, 2, 5, 4}, 255, ImageFlip::kRotate90);
  // A source reaching past the image draws the part that exists.
  c.DrawImage(twoWide, Rect{1, 0, 5, 5}, Rect{0, 6, 2, 8}, 255);
  c.DrawImage(twoWide, Rect{5, 5, 9, 9}, Rect{6, 6, 8, 8}, 255);  // nothing of it
  Pixmap p = surface->Snapshot();
  ExpectNear(p.At(1, 1), 0x80800000);
  EXPECT_EQ(p.At(4, 0), kBlue);
  EXPECT_EQ(p.At(5, 0), kRed);
  EXPECT_EQ(p.At(4, 2), kRed);
  EXPECT_EQ(p.At(4, 3), kBlue);
  EXPECT_EQ(p.At(0, 6), kBlue);
  EXPECT_EQ(p.At(1, 7), kBlue);
  EXPECT_EQ(p.At(7, 7), 0u);
}

// A negative height is a character height and a positive one a cell height; Font(15) measures the
// same as Font(-12).
FontSpec Font(int height) { return FontSpec{u"微软雅黑", height}; }

TEST(CanvasSim, MeasuresText) {
  TextMeasurer& m = PlatformTextMeasurer();
  // A width of 0 sets no wrapping limit. Two CJK characters at 12 pixels come to about 24 pixels
  // wide.
  Size ok = m.MeasureText(u"确定", 0, Font(-12), kDtSingleLine, false);
  EXPECT_NEAR(ok.width, 24, 2);
  EXPECT_GE(ok.height, 12);
  EXPECT_LE(ok.height, 18);
  // Faces all map to the machine's font; a cell height is a little larger text.
  EXPECT_EQ(m.MeasureText(u"确定", 0, FontSpec{u"宋体", -12}, 0, false), ok);
  EXPECT_EQ(m.MeasureText(u"确定", 0, Font(15), 0, false), ok);
  Size bigger = m.MeasureText(u"确定", 0, Font(-16), 0, false);
  EXPECT_GT(bigger.width, ok.width);

  // Word breaking wraps at the width; a single line does not.
  std::u16string longText = u"安装完成后将自动启动 the protection service now";
  // With a width of 80 and word breaking, the mixed CJK and Latin text must wrap onto at least two
  // lines.
  Size wrapped = m.MeasureText(longText, 80, Font(-12), kDtWordBreak, false);
  // kDtSingleLine wins over kDtWordBreak: the text stays on one line, wider than 80 pixels and one
  // line high.
  Size single = m.MeasureText(longText, 80, Font(-12), kDtWordBreak | kDtSingleLine, false);
  EXPECT_LE(wrapped.width, 80);
  EXPECT_GE(wrapped.height, 2 * ok.height);
  EXPECT_GT(single.width, 80);
  EXPECT_EQ(single.height, ok.height);
  // GDI's "&" prefix: shown as nothing, "&&" as one "&".
  EXPECT_EQ(m.MeasureText(u"&A", 0, Font(-12), 0, false),
            m.MeasureText(u"A", 0, Font(-12), 0, false));
  // With prefix handling, "&&" measures like a literal "&" measured with kDtNoPrefix.
  EXPECT_EQ(m.MeasureText(u"&&", 0, Font(-12), 0, false),
            m.MeasureText(u"&", 0, Font(-12), kDtNoPrefix, false));
  // With kDtNoPrefix, the "&" is measured as a character, so "&A" is wider than "A".
  EXPECT_GT(m.MeasureText(u"&A", 0, Font(-12), kDtNoPrefix, false).width,
            m.MeasureText(u"A", 0, Font(-12), 0, false).width);
}

TEST(CanvasSim, DrawsTextInsideItsRectangle) {
  auto surface = CreateSurface(100, 40);
  Canvas& c = surface->canvas();
  c.FillRect(Rect{0, 0, 100, 40}, kWhite);
  Rect box{10, 5, 90, 35};
  TextStyle style;
  // Centres a single line in the box, so the ink's centre should fall within 3 pixels of (50,20).
  style.format = kDtCenter | kDtVCenter | kDtSingleLine;
  c.DrawText(u"确定", box, Font(-12), style);
  Rect ink = InkBox(surface->Snapshot(), kWhite);
  ASSERT_FALSE(ink.empty());
  // The ink lies wholly inside the box exactly when its intersection with the box is the ink
  // itself.
  EXPECT_EQ(ink.Intersect(box), ink);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 50, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 20, 3);
  // The ink of two 12-pixel glyphs can be a little narrower than their 24-pixel advance, so 18
  // pixels is the lower bound.
  EXPECT_GE(ink.width(), 18);

  // Right and bottom alignment.
  c.FillRect(Rect{0, 0, 100, 40}, kWhite);
  style.format = kDtRight | kDtBottom | kDtSingleLine;
  c.DrawText(u"确定", box, Font(-12), style);
  ink = InkBox(surface->Snapshot(), kWhite);
  // Right-aligned ink ends at most 4 pixels short of the box's right edge at 90, allowing for the
  // glyph's side bearing.
  EXPECT_GE(ink.right, 86);
  EXPECT_LE(ink.right, 90);
  EXPECT_GE(ink.bottom, 28);

  // DT_CALCRECT draws nothing.
  c.FillRect(Rect{0, 0, 100, 40}, kWhite);
  // kDtCalcRect is used on its own, with no alignment flags, and must leave the surface untouched.
  style.format = kDtCalcRect;
  c.DrawText(u"确定", box, Font(-12), style);
  EXPECT_TRUE(InkBox(surface->Snapshot(), kWhite).empty());
}

TEST(CanvasSim, TextIsClippedOrEllipsized) {
  const std::u16string text = u"这是一段很长很长很长的说明文字";
  auto surface = CreateSurface(200, 20);
  Canvas& c = surface->canvas();
  Rect narrow{0, 0, 60, 20};
  TextStyle style;
  // Plain single-line text is clipped at 60 pixels. The two ellipsis formats turn clipping off
  // with kDtNoClip, yet must still end within 60 by shortening the text.
  for (uint32_t format : {kDtSingleLine, kDtSingleLine | kDtEndEllipsis | kDtNoClip,
                          kDtSingleLine | kDtPathEllipsis | kDtNoClip}) {
    // Labels any failure with the format value being tried.
    SCOPED_TRACE(format);
    c.FillRect(Rect{0, 0, 200, 20}, kWhite);
    style.format = format;
    c.DrawText(text, narrow, Font(-12), style);
    Rect ink = InkBox(surface->Snapshot(), kWhite);
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.right, narrow.right);
  }
  // Without a clip the text runs on.
  c.FillRect(Rect{0, 0, 200, 20}, kWhite);
  // Without an ellipsis, kDtNoClip lets the 15 characters (about 180 pixels) run past x = 100.
  style.format = kDtSingleLine | kDtNoClip;
  c.DrawText(text, narrow, Font(-12), style);
  EXPECT_GT(InkBox(surface->Snapshot(), kWhite).right, 100);
}

TEST(CanvasSim, SavedPngDecodesToTheSamePixels) {
  // Includes a half-transparent pixel and a fully transparent 0, so the alpha channel must survive
  // the round trip.
  Pixmap image{3, 2, {kRed, 0x80800000, 0, kBlue, 0xFF00FF00, kWhite}};
  // The process id in the name keeps concurrent test runs from writing the same file.
  auto path = std::filesystem::temp_directory_path() /
              ("zentrel_canvas_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(SavePng(image, cf::text::FromUtf8(path.string())));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is removed before any ASSERT can stop the test, so no run leaves it behind.
  std::filesystem::remove(path);
  EXPECT_EQ(ReadImageHeader(bytes).kind, ImageKind::kPng);
  auto decoded = DecodeImage(bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->height, 2);
  // Requires exact equality: PNG is lossless, and the translucent pixel must come back unchanged.
  EXPECT_EQ(decoded->pixels, image.pixels);
  // An empty pixmap, or a folder that does not exist, makes SavePng return false.
  EXPECT_FALSE(SavePng(Pixmap{}, cf::text::FromUtf8(path.string())));
  EXPECT_FALSE(SavePng(image, u"/nonexistent-folder/x.png"));
}

}  // namespace
}  // namespace platform
