// The Windows canvas probed pixel by pixel on small off-screen surfaces.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/canvas.h"
#include "platform/image_decode.h"
#include "support/scratch.h"

namespace platform {
namespace {

// Pulls one 8-bit channel out of a 0xAARRGGBB pixel: shift 24 is alpha, 16 red, 8 green, 0 blue.
// For example, Channel(0xFF112233, 16) is 0x11.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Every channel of `actual` within `tolerance` of `expected`.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
  // Checks the four shifts 0, 8, 16 and 24 and fails on the first channel that is farther off than
  // the tolerance. With the default of 2, 0x7F808080 passes against 0x80808080 but 0x7D808080 does
  // not.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
      return ::testing::AssertionFailure()
             << std::hex << "0x" << actual << " is not near 0x" << expected;
  return ::testing::AssertionSuccess();
}

// The product is taken in size_t, so the pixel count is not computed in int arithmetic.
Pixmap Solid(int width, int height, uint32_t color) {
  return Pixmap{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, color)};
}

// Two frames side by side: the left half red, the right half blue.
Pixmap TwoFrames() {
  // The pixels are indexed row by row as y * 4 + x. Columns 2 and 3 of both rows turn blue, so
  // Rect{0, 0, 2, 2} picks the red frame and Rect{2, 0, 4, 2} the blue one.
  Pixmap p = Solid(4, 2, 0xFFFF0000);
  for (int y = 0; y < 2; ++y) p.pixels[y * 4 + 2] = p.pixels[y * 4 + 3] = 0xFF0000FF;
  return p;
}

// The LOGFONT height -12 asks for a 12-pixel character height.
const FontSpec kFont{u"Tahoma", -12};

TEST(CanvasWin, SurfaceStartsTransparentAndRejectsBadSizes) {
  // Rejects a zero width, a negative height and one side past kMaxSurfaceSide. A valid surface
  // must then read back as all zeros, which is transparent black.
  EXPECT_EQ(CreateSurface(0, 5), nullptr);
  EXPECT_EQ(CreateSurface(5, -1), nullptr);
  EXPECT_EQ(CreateSurface(kMaxSurfaceSide + 1, 1), nullptr);
  auto surface = CreateSurface(7, 3);
  ASSERT_NE(surface, nullptr);
  Pixmap p = surface->Snapshot();
  ASSERT_EQ(p.width, 7);
  ASSERT_EQ(p.height, 3);
  for (uint32_t px : p.pixels) EXPECT_EQ(px, 0u);
}

TEST(CanvasWin, FillsFramesAndBlendsWithAlpha) {
  auto surface = CreateSurface(10, 10);
  Canvas& c = surface->canvas();
  c.FillRect(Rect{2, 2, 5, 5}, 0xFF112233);
  c.FrameRect(Rect{6, 0, 10, 4}, 0xFF00FF00);
  Pixmap p = surface->Snapshot();
  // Rect holds left, top, right and bottom, with the right and bottom edges excluded. The fill
  // therefore covers 2..4 each way, and (5, 5) stays empty.
  EXPECT_EQ(p.At(2, 2), 0xFF112233u);
  EXPECT_EQ(p.At(4, 4), 0xFF112233u);
  EXPECT_EQ(p.At(5, 5), 0u);
  EXPECT_EQ(p.At(1, 2), 0u);
  // The frame's far pixels sit at x 9 and y 3, one inside the excluded edges.
  EXPECT_EQ(p.At(6, 0), 0xFF00FF00u);
  EXPECT_EQ(p.At(9, 3), 0xFF00FF00u);
  EXPECT_EQ(p.At(7, 1), 0u);  // inside the frame

  c.FillRect(Rect{0, 0, 10, 10}, 0xFFFFFFFF);
  // Black at alpha 0x80 over opaque white leaves about 255 × 127 / 255 ≈ 0x7F per colour, within
  // the tolerance of 0x80. The pixel stays opaque.
  c.FillRect(Rect{0, 0, 10, 10}, 0x80000000);
  EXPECT_TRUE(Near(surface->Snapshot().At(5, 5), 0xFF808080));

  // Half-transparent over nothing stays half transparent (premultiplied).
  auto clear = CreateSurface(2, 2);
  clear->canvas().FillRect(Rect{0, 0, 2, 2}, 0x80FFFFFF);
  // In premultiplied form, white at alpha 0x80 stores its colours scaled by 128 / 255, which gives
  // 0x80 each.
  EXPECT_TRUE(Near(clear->Snapshot().At(1, 1), 0x80808080));
}

TEST(CanvasWin, GradientEndsLandOnFirstAndLastPixel) {
  struct Case {
    int width, height;
    bool vertical;
  };
  // The cases cover a horizontal gradient, a vertical one and the smallest two-pixel span. Each
  // sits inside a one-pixel empty border.
  for (Case k : {Case{50, 4, false}, Case{4, 37, true}, Case{2, 2, false}}) {
    auto surface = CreateSurface(k.width + 2, k.height + 2);
    surface->canvas().GradientRect(Rect::FromSize(1, 1, k.width, k.height), 0xFFFF0000, 0xFF0000FF,
                                   k.vertical);
    Pixmap p = surface->Snapshot();
    // The rectangle starts at (1, 1), so its last pixel along the gradient is at width or height
    // itself. For the 50-wide case, that is (50, 1).
    const int lx = k.vertical ? 1 : k.width, ly = k.vertical ? k.height : 1;
    EXPECT_TRUE(Near(p.At(1, 1), 0xFFFF0000)) << k.width;
    EXPECT_TRUE(Near(p.At(lx, ly), 0xFF0000FF)) << k.width;
    EXPECT_EQ(p.At(0, 0), 0u);
    EXPECT_EQ(p.At(k.width + 1, k.height + 1), 0u);
  }
  auto surface = CreateSurface(11, 1);
  // With 11 pixels the ends fall at x 0 and 10, so x 5 is exactly halfway: 0xC8 / 2 = 0x64 per
  // channel.
  surface->canvas().GradientRect(Rect{0, 0, 11, 1}, 0xFF000000, 0xFFC8C8C8, false);
  EXPECT_TRUE(Near(surface->Snapshot().At(5, 0), 0xFF646464));
}

TEST(CanvasWin, StretchedImageFillsEveryPixel) {
  Pixmap strip{3, 3, {}};
  // The middle column of the 3 × 3 image is bright green and the outer columns are dark green. Red
  // is zero everywhere, which the loop below relies on.
  for (int i = 0; i < 9; ++i) strip.pixels.push_back(i % 3 == 1 ? 0xFF00FF00 : 0xFF008000);
  auto surface = CreateSurface(420, 5);
  surface->canvas().DrawImage(strip, Rect{0, 0, 3, 3}, Rect{1, 1, 419, 4}, 255);
  Pixmap p = surface->Snapshot();
  // A stretch of 3 to 418 pixels must leave no gap or seam. Every pixel of the destination must be
  // opaque with no red, and every pixel outside it must be untouched.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 420; ++x) {
      const bool inside = x >= 1 && x < 419 && y >= 1 && y < 4;
      if (inside) {
        ASSERT_EQ(p.At(x, y) >> 24, 0xFFu) << x << "," << y;
        ASSERT_EQ(Channel(p.At(x, y), 16), 0) << x << "," << y;
      } else {
        ASSERT_EQ(p.At(x, y), 0u) << x << "," << y;
      }
    }
}

TEST(CanvasWin, SourceRectPicksOnlyItsFrame) {
  const Pixmap frames = TwoFrames();
  for (ImageFlip flip : {ImageFlip::kNone, ImageFlip::kFlipX, ImageFlip::kRotate90}) {
    auto surface = CreateSurface(24, 24);
    // Stretches the 2-pixel blue frame to 20 pixels under three flips. Every pixel must be pure
    // blue, so the red neighbour frame must not bleed in at the edges.
    surface->canvas().DrawImage(frames, Rect{2, 0, 4, 2}, Rect{2, 2, 22, 22}, 255, flip);
    Pixmap p = surface->Snapshot();
    for (int y = 2; y < 22; ++y)
      for (int x = 2; x < 22; ++x) ASSERT_EQ(p.At(x, y), 0xFF0000FFu) << x << "," << y;
    EXPECT_EQ(p.At(1, 1), 0u);
    EXPECT_EQ(p.At(22, 22), 0u);
  }
  // A source reaching past the image is cut to it.
  auto surface = CreateSurface(8, 8);
  // The source is cut to {0, 0, 2, 2}, which is the red frame.
  surface->canvas().DrawImage(frames, Rect{-5, -5, 2, 2}, Rect{0, 0, 8, 8}, 255);
  EXPECT_EQ(surface->Snapshot().At(4, 4), 0xFFFF0000u);
  // This source lies wholly past the image's right edge, so it is empty after clipping and draws
  // nothing. The red from the previous draw remains.
  surface->canvas().DrawImage(frames, Rect{10, 0, 12, 2}, Rect{0, 0, 8, 8}, 255);
  EXPECT_EQ(surface->Snapshot().At(4, 4), 0xFFFF0000u);
}

TEST(CanvasWin, FlipMirrorsTheImage) {
  const Pixmap frames = TwoFrames();
  auto surface = CreateSurface(4, 2);
  // Mirroring across x swaps the halves: the left column becomes blue and the right one red.
  surface->canvas().DrawImage(frames, Rect{0, 0, 4, 2}, Rect{0, 0, 4, 2}, 255, ImageFlip::kFlipX);
  Pixmap p = surface->Snapshot();
  EXPECT_EQ(p.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(p.At(3, 1), 0xFFFF0000u);
}

TEST(CanvasWin, OpacityScalesTheImage) {
  auto surface = CreateSurface(6, 6);
  // Opaque white at opacity 128 over nothing gives premultiplied 0x80808080. Over opaque black,
  // the same draw gives 0xFF808080.
  surface->canvas().DrawImage(Solid(2, 2, 0xFFFFFFFF), Rect{0, 0, 2, 2}, Rect{0, 0, 6, 6}, 128);
  EXPECT_TRUE(Near(surface->Snapshot().At(3, 3), 0x80808080));
  surface->canvas().FillRect(Rect{0, 0, 6, 6}, 0xFF000000);
  surface->canvas().DrawImage(Solid(2, 2, 0xFFFFFFFF), Rect{0, 0, 2, 2}, Rect{0, 0, 6, 6}, 128);
  EXPECT_TRUE(Near(surface->Snapshot().At(3, 3), 0xFF808080));
}

TEST(CanvasWin, ClipAndOriginHoldForEveryOperation) {
  auto surface = CreateSurface(30, 30);
  Canvas& c = surface->canvas();
  c.Save();
  c.Translate(5, 5);
  c.ClipRect(Rect{0, 0, 10, 10});  // 5..15 on the surface
  c.Save();
  c.ClipRect(Rect{-20, -20, 100, 100});  // cannot widen it
  // This rectangle reaches past the clip on every side. Each operation below must stop at surface
  // pixels 5..14.
  const Rect all{-5, -5, 25, 25};
  c.FillRect(all, 0x40FF0000);
  c.GradientRect(all, 0x40000000, 0x40FFFFFF, true);
  c.FrameRect(all, 0xFF00FF00);
  c.DrawImage(Solid(2, 2, 0x80808080), Rect{0, 0, 2, 2}, all, 200);
  // kDtNoClip drops clipping to the text's own rectangle, so only the canvas clip can hold this
  // text in.
  c.DrawText(u"WWWWWWWWWWWWWWW", all, kFont, TextStyle{0xFF000000, kDtNoClip});
  TextStyle plus{0xFF000000, kDtNoClip};
  plus.gdiplus = true;
  c.DrawText(u"WWWWWWWWWWWWWWW", all, kFont, plus);
  c.Restore();
  c.Restore();
  c.Restore();                               // one too many: nothing happens
  c.FillRect(Rect{0, 0, 1, 1}, 0xFF0000FF);  // the origin is back
  Pixmap p = surface->Snapshot();
  EXPECT_EQ(p.At(0, 0), 0xFF0000FFu);
  // The full-size fill leaves alpha on every clipped pixel, and everything else must stay zero.
  // The one exception is (0, 0), which the last fill painted.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
      if (inside) {
        ASSERT_NE(p.At(x, y) >> 24, 0u) << x << "," << y;
      } else if (x + y > 0) {
        ASSERT_EQ(p.At(x, y), 0u) << x << "," << y;
      }
    }
}

// One text rendering path of the test below, by name, with its flags.
struct TextCase {
  const char* name;
  bool gdiplus;
  bool shadow;
  uint32_t format;
};

TEST(CanvasWin, TextLeavesOpaqueDarkPixelsInsideItsRectOnly) {
  for (TextCase k : {TextCase{"gdi", false, false, 0}, TextCase{"gdi+", true, false, 0},
                     TextCase{"shadow", false, true, kDtCenter | kDtVCenter | kDtSingleLine},
                     TextCase{"gdi+ centred", true, false, kDtCenter | kDtVCenter}}) {
    SCOPED_TRACE(k.name);
    auto surface = CreateSurface(140, 40);
    // kDtNoPrefix keeps the '&' as a literal character instead of an underline prefix.
    TextStyle style{0xFF202020, k.format | kDtNoPrefix};
    style.gdiplus = k.gdiplus;
    style.shadow = k.shadow;
    const Rect rect{10, 10, 110, 30};
    surface->canvas().DrawText(u"Hello, WORLD & more text than fits", rect, kFont, style);
    Pixmap p = surface->Snapshot();
    int dark = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint32_t px = p.At(x, y);
        if (!rect.Contains(Point{x, y})) {
          ASSERT_EQ(px, 0u) << x << "," << y;
        } else if ((px >> 24) >= 0xF0 && Channel(px, 16) < 0x60) {
          ++dark;
        }
      }
    EXPECT_GT(dark, 20);
  }
}

TEST(CanvasWin, TextColourAlphaIsItsOpacity) {
  auto surface = CreateSurface(60, 20);
  surface->canvas().DrawText(u"MMMMMM", Rect{0, 0, 60, 20}, FontSpec{u"Tahoma", -16, 700},
                             TextStyle{0x80000000, 0});
  uint32_t max_alpha = 0;
  for (uint32_t px : surface->Snapshot().pixels) max_alpha = std::max(max_alpha, px >> 24);
  EXPECT_GE(max_alpha, 0x70u);
  EXPECT_LE(max_alpha, 0x82u);
}

// True when the font Windows picks for `face` has glyphs for "确定" (a bare
// Wine prefix maps the CJK faces to a Latin font).
bool HasCjkGlyphs(const wchar_t* face) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfCharSet = DEFAULT_CHARSET;
  wcscpy(lf.lfFaceName, face);
  HFONT font = ::CreateFontIndirectW(&lf);
  // The old object is selected back before the font is deleted. GDI objects should not be deleted
  // while selected into a device context.
  HGDIOBJ old = ::SelectObject(dc, font);
  WORD glyphs[2] = {};
  ::GetGlyphIndicesW(dc, L"确定", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::DeleteDC(dc);
  // GGI_MARK_NONEXISTING_GLYPHS reports a missing glyph as 0xFFFF, so both characters must map to
  // real glyphs.
  return glyphs[0] != 0xFFFF && glyphs[1] != 0xFFFF;
}

TEST(CanvasWin, MeasuresCjkText) {
  if (!HasCjkGlyphs(L"微软雅黑")) GTEST_SKIP() << "no CJK font stands in for 微软雅黑 here";
  for (bool gdiplus : {false, true}) {
    SCOPED_TRACE(gdiplus);
    // Two CJK characters at a 12-pixel height should measure about 20 to 30 pixels wide and one
    // line high.
    Size cjk = PlatformTextMeasurer().MeasureText(u"确定", 0, FontSpec{u"微软雅黑", -12},
                                                  kDtSingleLine, gdiplus);
    EXPECT_GE(cjk.width, 20);
    EXPECT_LE(cjk.width, 30);
    EXPECT_GE(cjk.height, 12);
    EXPECT_LE(cjk.height, 20);
  }
}

TEST(CanvasWin, MeasuresText) {
  for (bool gdiplus : {false, true}) {
    SCOPED_TRACE(gdiplus);
    // Six words wrapped at 60 pixels take at least three 12-pixel lines.
    Size one = PlatformTextMeasurer().MeasureText(u"word word word word word word", 60, kFont,
                                                  kDtWordBreak, gdiplus);
    EXPECT_LE(one.width, 62);
    EXPECT_GE(one.height, 3 * 12);  // wrapped at 60 pixels
    auto surface = CreateSurface(4, 4);
    // A canvas measures exactly as the platform measurer does.
    EXPECT_EQ(surface->canvas().MeasureText(u"word", 0, kFont, 0, gdiplus),
              PlatformTextMeasurer().MeasureText(u"word", 0, kFont, 0, gdiplus));
    // Empty text measures as a zero size.
    EXPECT_EQ(PlatformTextMeasurer().MeasureText(u"", 0, kFont, 0, gdiplus), Size{});
  }
}

TEST(CanvasWin, RepeatedPaintingKeepsDrawingObjectsFlat) {
  const Pixmap frames = TwoFrames();
  // Each pass varies the image opacity (i wraps through uint8_t) and alternates GDI and GDI+. It
  // adds a shadow every third pass and cycles four font heights, so many object kinds get created.
  auto paint = [&frames](Canvas& c, int i) {
    c.Save();
    c.ClipRect(Rect{0, 0, 90, 30});
    c.FillRect(Rect{0, 0, 100, 40}, 0xFFFFFFFF);
    c.DrawImage(frames, Rect{0, 0, 2, 2}, Rect{0, 0, 30, 30}, static_cast<uint8_t>(i));
    TextStyle style{0xFF000000, kDtSingleLine};
    style.gdiplus = i % 2 == 1;
    style.shadow = i % 3 == 0;
    c.DrawText(u"Paint", Rect{0, 0, 100, 40}, FontSpec{u"Tahoma", -12 - i % 4}, style);
    c.Restore();
  };
  {
    // The warm-up surface is destroyed before the baseline is taken. Anything created on first use
    // and kept afterwards is then already counted in `before`.
    auto warm = CreateSurface(100, 40);
    for (int i = 0; i < 8; ++i) paint(warm->canvas(), i);
  }
  const int before = LiveDrawingObjects();
  auto surface = CreateSurface(100, 40);
  // The surface itself holds native objects, and destroying it must return every one of them.
  EXPECT_GT(LiveDrawingObjects(), before);
  for (int i = 0; i < 1000; ++i) paint(surface->canvas(), i);
  surface.reset();
  EXPECT_EQ(LiveDrawingObjects(), before);
}

TEST(CanvasWin, PngRoundTrip) {
  Pixmap p = Solid(5, 3, 0xFF102030);
  p.pixels[1] = 0;
  p.pixels[2] = 0xFFFFFFFF;
  p.pixels[7] = 0x80808080;  // half-transparent white
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"shot.png");
  ASSERT_TRUE(SavePng(p, path));
  // An empty pixmap cannot be written.
  EXPECT_FALSE(SavePng(Pixmap{}, path));
  std::string bytes;
  // On Windows, wchar_t is 16 bits wide, so the char16_t path can be passed to _wfopen as it is.
  if (FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"rb")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    fclose(f);
  }
  auto decoded = detail::DecodePng(bytes);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->width, 5);
  ASSERT_EQ(decoded->height, 3);
  // The pixels must match exactly, including the premultiplied half-transparent one and the fully
  // transparent one.
  EXPECT_EQ(decoded->pixels, p.pixels);

  // Seven bytes is shorter than the 8-byte PNG signature.
  EXPECT_EQ(detail::DecodePng(bytes.substr(0, 7)), nullptr);
  EXPECT_EQ(detail::DecodePng(bytes.substr(0, bytes.size() / 2)), nullptr);
  EXPECT_EQ(detail::DecodePng("BM" + bytes), nullptr);  // not a PNG at all
}

}  // namespace
}  // namespace platform
