// Drawing: a surface of 32-bit pixels and a canvas that paints on it. The UI
// framework paints every window through a Canvas; Windows backs it with GDI
// and GDI+ on a DIB section, the simulated machine with Cairo and Pango. The
// framework's structure tests use a recording canvas of its own.
//
// Colours here are 0xAARRGGBB (not premultiplied); the framework converts the
// layouts' COLORREF values. Text formats are the DrawText flags (DT_*), which
// both platforms share as plain numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/image.h"

// <windows.h> maps DrawText to DrawTextW; Canvas::DrawText keeps its name in
// every file (Win32 code calls ::DrawTextW by its full name).
#ifdef DrawText
#undef DrawText
#endif

namespace platform {

// DrawText flags the canvas honours.
inline constexpr uint32_t kDtCenter = 0x01;
inline constexpr uint32_t kDtRight = 0x02;
inline constexpr uint32_t kDtVCenter = 0x04;
inline constexpr uint32_t kDtBottom = 0x08;
inline constexpr uint32_t kDtWordBreak = 0x10;
inline constexpr uint32_t kDtSingleLine = 0x20;
inline constexpr uint32_t kDtNoClip = 0x100;
inline constexpr uint32_t kDtCalcRect = 0x400;
inline constexpr uint32_t kDtNoPrefix = 0x800;
inline constexpr uint32_t kDtPathEllipsis = 0x4000;
inline constexpr uint32_t kDtEndEllipsis = 0x8000;
inline constexpr uint32_t kDtWordEllipsis = 0x40000;

// A font as a LOGFONT describes it: `height` < 0 is the character height in
// pixels, > 0 the cell height; weight 400 normal, 700 bold. The face is the
// name the layouts know ("微软雅黑", "宋体", ...); the simulated machine maps
// the installer's faces to the CJK font it has.
struct FontSpec {
  std::u16string face;
  int height = -12;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  int quality = 0;  // LOGFONT lfQuality: 4 antialiased, 5 ClearType
  bool operator==(const FontSpec&) const = default;
};

struct TextStyle {
  uint32_t color = 0xFF000000;  // its alpha is the text's opacity
  uint32_t format = 0;          // DT_* flags
  bool gdiplus = false;         // GDI+ text (else GDI)
  uint32_t formatEx = 0;        // extra GDI+ string-format bits (textmodeex)
  int renderingHint = 0;        // GDI+ TextRenderingHint
  bool shadow = false;          // GDI text with a drop shadow
  uint32_t shadowColor = 0xFF010101;
};

// Measures text as DrawText with DT_CALCRECT does: the size of `text` laid
// out in `width` pixels (a word-breaking format wraps at it; an unbounded
// height). Layout uses it before any canvas exists.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual Size MeasureText(std::u16string_view text, int width, const FontSpec& font,
                           uint32_t format, bool gdiplus) = 0;
};

// The platform's measurer (the same text engine the canvas draws with).
TextMeasurer& PlatformTextMeasurer();

// Rotations and mirrors applied while an image is drawn (GDI+ RotateFlipType).
enum class ImageFlip : int {
  kNone = 0,
  kRotate90 = 1,
  kRotate180 = 2,
  kRotate270 = 3,
  kFlipX = 4,
  kFlipY = 6,
};

class Canvas : public TextMeasurer {
 public:
  // Keeps and brings back the clip and the origin.
  virtual void Save() = 0;
  virtual void Restore() = 0;
  // Narrows the clip to `rect` (intersects with the current clip).
  virtual void ClipRect(const Rect& rect) = 0;
  // Moves the origin: later coordinates are relative to (dx, dy).
  virtual void Translate(int dx, int dy) = 0;

  // Fills with a colour; its alpha blends over what is there.
  virtual void FillRect(const Rect& rect, uint32_t color) = 0;
  // A one-pixel outline inside `rect`.
  virtual void FrameRect(const Rect& rect, uint32_t color) = 0;
  // A linear gradient across the rectangle: left to right, or top to bottom
  // when `vertical`.
  virtual void GradientRect(const Rect& rect, uint32_t from, uint32_t to, bool vertical) = 0;
  // Draws `source` of the image stretched over `dest` at an opacity
  // (0..255). Source rectangles outside the image are clipped to it; empty
  // rectangles draw nothing.
  virtual void DrawImage(const Pixmap& image, const Rect& source, const Rect& dest, uint8_t opacity,
                         ImageFlip flip = ImageFlip::kNone) = 0;
  // Draws text in `rect` with the DrawText flags of `style.format`.
  virtual void DrawText(std::u16string_view text, const Rect& rect, const FontSpec& font,
                        const TextStyle& style) = 0;
};

// Pixels a canvas paints on: top-down, 0xAARRGGBB premultiplied, starting
// fully transparent.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Finishes pending drawing and copies the pixels out.
  virtual Pixmap Snapshot() = 0;
  // Makes a part transparent black again (whatever the canvas's clip).
  virtual void Clear(const Rect& rect) = 0;
  // The memory device context over the pixels on Windows (presenting a
  // window copies from it); null on the simulated machine.
  virtual void* NativeContext() { return nullptr; }
  // The canvas that paints on this surface (owned by the surface).
  virtual Canvas& canvas() = 0;
};

// Null when the size is not positive or larger than kMaxSurfaceSide, or the
// memory cannot be had.
inline constexpr int kMaxSurfaceSide = 8192;
std::unique_ptr<Surface> CreateSurface(int width, int height);

// Native drawing objects alive in the process (fonts, brushes, bitmaps and
// device contexts held by the Windows canvas's owning types); 0 on the
// simulated machine. Repeated painting must keep it flat.
int LiveDrawingObjects();

// Writes pixels as a PNG file (for screenshots); false on failure.
bool SavePng(const Pixmap& pixmap, std::u16string_view path);

}  // namespace platform
