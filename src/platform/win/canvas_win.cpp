// The canvas on Windows: a 32-bit top-down DIB section. Fills and gradients
// are written straight into its pixels (exact colours, exact alpha), images
// and GDI+ text go through a GDI+ graphics on the same pixels, and GDI text
// is drawn white on black into a scratch DIB whose brightness then serves as
// coverage for the text colour: GDI itself leaves the alpha of a 32-bit DIB
// at 0 wherever it draws.
#include "platform/win/win32.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/canvas.h"
#include "platform/threads.h"
#include "platform/win/gdiplus_win.h"

// The canvas's method, not <windows.h>'s switch between DrawTextA and W.
#undef DrawText

namespace platform {

namespace gp = win::gdip;

namespace {

std::atomic<int> g_live_objects{0};

// A GDI object (font, bitmap, region) deleted with the owner.
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(HGDIOBJ h) : h_(h) {
    if (h_) ++g_live_objects;
  }
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return h_; }
  void Adopt(HGDIOBJ h) {
    Reset();
    h_ = h;
    if (h_) ++g_live_objects;
  }
  void Reset() {
    if (!h_) return;
    ::DeleteObject(h_);
    --g_live_objects;
    h_ = nullptr;
  }

 private:
  HGDIOBJ h_ = nullptr;
};

// A memory device context, deleted with the owner.
class MemoryDc {
 public:
  MemoryDc() : dc_(::CreateCompatibleDC(nullptr)) {
    if (dc_) ++g_live_objects;
  }
  ~MemoryDc() {
    if (!dc_) return;
    ::DeleteDC(dc_);
    --g_live_objects;
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Selects an object into a DC and puts the previous one back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
  ~Selection() {
    if (old_) ::SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A 32-bit top-down DIB section selected into its own memory DC.
class Dib {
 public:
  Dib(int width, int height) : width_(width), height_(height) {
    if (!dc_.get()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    bitmap_.Adopt(bitmap);
    old_ = ::SelectObject(dc_.get(), bitmap);
    bits_ = static_cast<uint32_t*>(bits);
    std::memset(bits_, 0, static_cast<size_t>(width) * height * 4);
  }
  ~Dib() {
    if (old_) ::SelectObject(dc_.get(), old_);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  bool ok() const { return bits_ != nullptr; }
  HDC dc() const { return dc_.get(); }
  uint32_t* bits() const { return bits_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  MemoryDc dc_;
  GdiObject bitmap_;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

LOGFONTW MakeLogFont(const FontSpec& spec) {
  LOGFONTW lf{};
  lf.lfHeight = spec.height;
  lf.lfWeight = spec.weight;
  lf.lfItalic = spec.italic ? 1 : 0;
  lf.lfUnderline = spec.underline ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = static_cast<BYTE>(spec.quality);
  const size_t n = std::min(spec.face.size(), size_t{LF_FACESIZE - 1});
  std::memcpy(lf.lfFaceName, spec.face.data(), n * sizeof(wchar_t));
  return lf;
}

// Fonts live for the process, one per spec: painting creates none.
HFONT FontFor(const FontSpec& spec) {
  struct Entry {
    FontSpec spec;
    GdiObject font;
  };
  static platform::Mutex mutex;
  static std::vector<Entry*> fonts;  // never freed: fonts outlive every DC
  std::lock_guard<platform::Mutex> lock(mutex);
  for (Entry* e : fonts)
    if (e->spec == spec) return static_cast<HFONT>(e->font.get());
  LOGFONTW lf = MakeLogFont(spec);
  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) return nullptr;
  fonts.push_back(new Entry{spec, GdiObject(font)});
  return font;
}

// DT_* flags as a GDI+ string format.
bool MakeStringFormat(const gp::Api& api, uint32_t format, uint32_t format_ex,
                      gp::StringFormat& out) {
  int flags = static_cast<int>(format_ex);
  if (!(format & kDtWordBreak)) flags |= gp::kStringFlagsNoWrap;
  if (format & kDtNoClip) flags |= gp::kStringFlagsNoClip;
  if (api.GdipCreateStringFormat(flags, 0, out.out()) != gp::kOk) return false;
  // Near 0, centre 1, far 2.
  api.GdipSetStringFormatAlign(out.get(), (format & kDtCenter) ? 1 : (format & kDtRight) ? 2 : 0);
  api.GdipSetStringFormatLineAlign(out.get(), (format & kDtVCenter)  ? 1
                                              : (format & kDtBottom) ? 2
                                                                     : 0);
  // Ellipsis by character 3, by word 4, in the middle of a path 5.
  int trimming = (format & kDtEndEllipsis)    ? 3
                 : (format & kDtWordEllipsis) ? 4
                 : (format & kDtPathEllipsis) ? 5
                                              : -1;
  if (trimming >= 0) api.GdipSetStringFormatTrimming(out.get(), trimming);
  return true;
}

const WCHAR* Wide(std::u16string_view text) { return reinterpret_cast<const WCHAR*>(text.data()); }

// Measures on `dc` (a memory DC); GDI+ text falls back to GDI when its font
// cannot be had (GDI+ takes TrueType fonts only).
Size Measure(HDC dc, std::u16string_view text, int width, const FontSpec& font, uint32_t format,
             bool gdiplus) {
  if (text.empty()) return Size{};
  const gp::Api* api = gdiplus ? gp::Get() : nullptr;
  if (api) {
    gp::Graphics graphics;
    gp::Font gp_font;
    gp::StringFormat string_format;
    LOGFONTW lf = MakeLogFont(font);
    if (api->GdipCreateFromHDC(dc, graphics.out()) == gp::kOk &&
        api->GdipCreateFontFromLogfontW(dc, &lf, gp_font.out()) == gp::kOk &&
        MakeStringFormat(*api, format, 0, string_format)) {
      const float w = width > 0 ? static_cast<float>(width) : 1e6f;
      gp::RectF layout{0, 0, w, 1e6f};
      gp::RectF box{};
      if (api->GdipMeasureString(graphics.get(), Wide(text), static_cast<INT>(text.size()),
                                 gp_font.get(), &layout, string_format.get(), &box, nullptr,
                                 nullptr) == gp::kOk)
        return Size{static_cast<int>(std::ceil(box.width)),
                    static_cast<int>(std::ceil(box.height))};
    }
  }
  Selection select(dc, FontFor(font));
  RECT r{0, 0, width > 0 ? width : 0, 0};
  ::DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  return Size{r.right - r.left, r.bottom - r.top};
}

class WinMeasurer final : public TextMeasurer {
 public:
  Size MeasureText(std::u16string_view text, int width, const FontSpec& font, uint32_t format,
                   bool gdiplus) override {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return Measure(dc_.get(), text, width, font, format, gdiplus);
  }

 private:
  platform::Mutex mutex_;
  MemoryDc dc_;
};

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

uint32_t Premultiply(uint32_t rgb, uint32_t alpha) {
  auto mul = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
  return (alpha << 24) | (mul(Channel(rgb, 16)) << 16) | (mul(Channel(rgb, 8)) << 8) |
         mul(Channel(rgb, 0));
}

// Source over, both premultiplied.
void Over(uint32_t& dst, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 255) {
    dst = src;
    return;
  }
  if (a == 0) return;
  const uint32_t keep = 255 - a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (Channel(src, shift) + (Channel(dst, shift) * keep + 127) / 255) << shift;
  dst = out;
}

uint32_t Mix(uint32_t from, uint32_t to, int i, int n) {
  if (n <= 1) return from;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>(Channel(from, shift));
    const int b = static_cast<int>(Channel(to, shift));
    out |=
        static_cast<uint32_t>(a + ((b - a) * i * 2 + (n - 1) * (b >= a ? 1 : -1)) / (2 * (n - 1)))
        << shift;
  }
  return out;
}

class WinSurface final : public Surface, public Canvas {
 public:
  WinSurface(int width, int height) : dib_(width, height) {
    state_.clip = Rect{0, 0, width, height};
  }
  bool ok() const { return dib_.ok(); }

  int width() const override { return dib_.width(); }
  int height() const override { return dib_.height(); }
  Pixmap Snapshot() override {
    ::GdiFlush();
    Pixmap p;
    p.width = width();
    p.height = height();
    p.pixels.assign(dib_.bits(), dib_.bits() + static_cast<size_t>(p.width) * p.height);
    return p;
  }
  Canvas& canvas() override { return *this; }
  void Clear(const Rect& rect) override {
    const Rect r = rect.Intersect(Rect{0, 0, width(), height()});
    if (r.empty()) return;
    ::GdiFlush();
    for (int y = r.top; y < r.bottom; ++y)
      std::memset(dib_.bits() + static_cast<size_t>(y) * width() + r.left, 0,
                  static_cast<size_t>(r.width()) * 4);
  }
  void* NativeContext() override { return dib_.dc(); }

  void Save() override { saved_.push_back(state_); }
  void Restore() override {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
  }
  void ClipRect(const Rect& rect) override { state_.clip = state_.clip.Intersect(ToDevice(rect)); }
  void Translate(int dx, int dy) override {
    state_.origin.x += dx;
    state_.origin.y += dy;
  }

  void FillRect(const Rect& rect, uint32_t color) override {
    FillDevice(ToDevice(rect).Intersect(state_.clip), Premultiply(color, color >> 24));
  }

  void FrameRect(const Rect& rect, uint32_t color) override {
    if (rect.empty()) return;
    const Rect r = ToDevice(rect);
    const uint32_t p = Premultiply(color, color >> 24);
    const Rect& c = state_.clip;
    FillDevice(Rect{r.left, r.top, r.right, r.top + 1}.Intersect(c), p);
    if (r.height() > 1) FillDevice(Rect{r.left, r.bottom - 1, r.right, r.bottom}.Intersect(c), p);
    FillDevice(Rect{r.left, r.top + 1, r.left + 1, r.bottom - 1}.Intersect(c), p);
    if (r.width() > 1)
      FillDevice(Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1}.Intersect(c), p);
  }

  // Interpolated per channel, unpremultiplied, so each end colour lands
  // exactly on the first and last row or column.
  void GradientRect(const Rect& rect, uint32_t from, uint32_t to, bool vertical) override {
    const Rect r = ToDevice(rect);
    const Rect visible = r.Intersect(state_.clip);
    if (visible.empty()) return;
    const int n = vertical ? r.height() : r.width();
    if (vertical) {
      for (int y = visible.top; y < visible.bottom; ++y) {
        const uint32_t c = Mix(from, to, y - r.top, n);
        FillDevice(Rect{visible.left, y, visible.right, y + 1}, Premultiply(c, c >> 24));
      }
    } else {
      for (int x = visible.left; x < visible.right; ++x) {
        const uint32_t c = Mix(from, to, x - r.left, n);
        FillDevice(Rect{x, visible.top, x + 1, visible.bottom}, Premultiply(c, c >> 24));
      }
    }
  }

  void DrawImage(const Pixmap& image, const Rect& source, const Rect& dest, uint8_t opacity,
                 ImageFlip flip) override {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height)
      return;
    const Rect src = source.Intersect(Rect{0, 0, image.width, image.height});
    const Rect d = ToDevice(dest);
    if (src.empty() || d.empty() || opacity == 0 || d.Intersect(state_.clip).empty()) return;
    const gp::Api* api = gp::Get();
    if (!api) return;
    // The part is turned and scaled here (bilinear, edges clamped, so no
    // smoothing reaches into the neighbouring frames of a strip), for the
    // visible part of the destination only; GDI+ then lays it over the
    // surface pixel for pixel with the opacity. Wine's GDI+ leaves the first
    // column of a widened part empty, so scaling is not left to it.
    const Rect vis = d.Intersect(state_.clip);
    const int vw = vis.width(), vh = vis.height();
    const std::vector<uint32_t> out = Resample(Orient(image, src, flip), d, vis);
    gp::Image bitmap(gp::NewBitmap(out.data(), vw, vh, vw));
    if (!bitmap.get()) return;

    gp::ImageAttributes attributes;
    if (api->GdipCreateImageAttributes(attributes.out()) != gp::kOk) return;
    if (opacity < 255) {
      gp::ColorMatrix m{};
      for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
      m.m[3][3] = static_cast<float>(opacity) / 255.0f;
      api->GdipSetImageAttributesColorMatrix(attributes.get(), 0, TRUE, &m, nullptr, 0);
    }
    gp::Graphics graphics;
    if (!OpenGraphics(*api, graphics)) return;
    api->GdipSetInterpolationMode(graphics.get(), gp::kInterpolationNearestNeighbor);
    api->GdipSetPixelOffsetMode(graphics.get(), gp::kPixelOffsetHalf);
    api->GdipDrawImageRectRectI(graphics.get(), bitmap.get(), vis.left, vis.top, vw, vh, 0, 0, vw,
                                vh, gp::kUnitPixel, attributes.get(), nullptr, nullptr);
  }

  // The pixels of `src` turned or mirrored as `flip` says (a quarter turn
  // swaps the sides; the turns are clockwise).
  static Pixmap Orient(const Pixmap& image, const Rect& src, ImageFlip flip) {
    const int w = src.width(), h = src.height();
    const bool quarter = flip == ImageFlip::kRotate90 || flip == ImageFlip::kRotate270;
    Pixmap out;
    out.width = quarter ? h : w;
    out.height = quarter ? w : h;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int oy = 0; oy < out.height; ++oy) {
      for (int ox = 0; ox < out.width; ++ox) {
        int x = ox, y = oy;
        switch (flip) {
          case ImageFlip::kNone:
            break;
          case ImageFlip::kRotate90:
            x = oy, y = h - 1 - ox;
            break;
          case ImageFlip::kRotate180:
            x = w - 1 - ox, y = h - 1 - oy;
            break;
          case ImageFlip::kRotate270:
            x = w - 1 - oy, y = ox;
            break;
          case ImageFlip::kFlipX:
            x = w - 1 - ox;
            break;
          case ImageFlip::kFlipY:
            y = h - 1 - oy;
            break;
        }
        out.pixels[static_cast<size_t>(oy) * out.width + ox] =
            image.pixels[static_cast<size_t>(src.top + y) * image.width + src.left + x];
      }
    }
    return out;
  }

  // The part `vis` of `picture` stretched over `d` (bilinear, edges clamped);
  // at its own size the pixels are copied as they are.
  static std::vector<uint32_t> Resample(const Pixmap& picture, const Rect& d, const Rect& vis) {
    const int ow = picture.width, oh = picture.height;
    const int vw = vis.width(), vh = vis.height();
    std::vector<uint32_t> out(static_cast<size_t>(vw) * vh);
    if (ow == d.width() && oh == d.height()) {
      for (int y = 0; y < vh; ++y)
        std::memcpy(
            &out[static_cast<size_t>(y) * vw],
            &picture.pixels[static_cast<size_t>(vis.top - d.top + y) * ow + (vis.left - d.left)],
            static_cast<size_t>(vw) * 4);
      return out;
    }
    const double fx = static_cast<double>(ow) / d.width(),
                 fy = static_cast<double>(oh) / d.height();
    for (int y = 0; y < vh; ++y) {
      const double sy = std::clamp((vis.top + y - d.top + 0.5) * fy - 0.5, 0.0, oh - 1.0);
      const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, oh - 1);
      const double wy = sy - y0;
      for (int x = 0; x < vw; ++x) {
        const double sx = std::clamp((vis.left + x - d.left + 0.5) * fx - 0.5, 0.0, ow - 1.0);
        const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, ow - 1);
        const double wx = sx - x0;
        const uint32_t p00 = picture.pixels[static_cast<size_t>(y0) * ow + x0];
        const uint32_t p01 = picture.pixels[static_cast<size_t>(y0) * ow + x1];
        const uint32_t p10 = picture.pixels[static_cast<size_t>(y1) * ow + x0];
        const uint32_t p11 = picture.pixels[static_cast<size_t>(y1) * ow + x1];
        uint32_t pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const double top = ((p00 >> shift) & 0xFF) * (1 - wx) + ((p01 >> shift) & 0xFF) * wx;
          const double bottom = ((p10 >> shift) & 0xFF) * (1 - wx) + ((p11 >> shift) & 0xFF) * wx;
          pixel |= static_cast<uint32_t>(top * (1 - wy) + bottom * wy + 0.5) << shift;
        }
        out[static_cast<size_t>(y) * vw + x] = pixel;
      }
    }
    return out;
  }

  void DrawText(std::u16string_view text, const Rect& rect, const FontSpec& font,
                const TextStyle& style) override {
    if (text.empty()) return;
    const Rect r = ToDevice(rect);
    const Rect area = (style.format & kDtNoClip) ? state_.clip : r.Intersect(state_.clip);
    if (area.empty()) return;
    if (style.gdiplus && DrawTextGdiplus(text, r, font, style)) return;
    DrawTextGdi(text, r, area, font, style);
  }

  Size MeasureText(std::u16string_view text, int width, const FontSpec& font, uint32_t format,
                   bool gdiplus) override {
    return PlatformTextMeasurer().MeasureText(text, width, font, format, gdiplus);
  }

 private:
  struct State {
    Point origin;
    Rect clip;
  };

  Rect ToDevice(const Rect& r) const { return r.Offset(state_.origin.x, state_.origin.y); }

  // `r` is in device pixels and within the surface.
  void FillDevice(const Rect& r, uint32_t premultiplied) {
    if (r.empty() || (premultiplied >> 24) == 0) return;
    ::GdiFlush();
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = dib_.bits() + static_cast<size_t>(y) * width();
      for (int x = r.left; x < r.right; ++x) Over(row[x], premultiplied);
    }
  }

  // A GDI+ graphics over the surface's pixels, clipped as the canvas is.
  bool OpenGraphics(const gp::Api& api, gp::Graphics& graphics) {
    ::GdiFlush();
    if (!target_.get() && api.GdipCreateBitmapFromScan0(
                              width(), height(), width() * 4, gp::kPixelFormat32bppPARGB,
                              reinterpret_cast<BYTE*>(dib_.bits()), target_.out()) != gp::kOk)
      return false;
    if (api.GdipGetImageGraphicsContext(target_.get(), graphics.out()) != gp::kOk) return false;
    const Rect& c = state_.clip;
    api.GdipSetClipRectI(graphics.get(), c.left, c.top, c.width(), c.height(), gp::kCombineReplace);
    return true;
  }

  bool DrawTextGdiplus(std::u16string_view text, const Rect& r, const FontSpec& font,
                       const TextStyle& style) {
    const gp::Api* api = gp::Get();
    if (!api) return false;
    gp::Font gp_font;
    LOGFONTW lf = MakeLogFont(font);
    if (api->GdipCreateFontFromLogfontW(dib_.dc(), &lf, gp_font.out()) != gp::kOk) return false;
    gp::StringFormat format;
    gp::Brush brush;
    gp::Graphics graphics;
    if (!MakeStringFormat(*api, style.format, style.formatEx, format) ||
        api->GdipCreateSolidFill(style.color, brush.out()) != gp::kOk ||
        !OpenGraphics(*api, graphics))
      return false;
    api->GdipSetTextRenderingHint(graphics.get(), style.renderingHint);
    gp::RectF layout{static_cast<float>(r.left), static_cast<float>(r.top),
                     static_cast<float>(r.width()), static_cast<float>(r.height())};
    api->GdipDrawString(graphics.get(), Wide(text), static_cast<INT>(text.size()), gp_font.get(),
                        &layout, format.get(), brush.get());
    return true;
  }

  // GDI draws white on black into the scratch; the brightness of each pixel
  // is how much of the text colour goes over the surface there.
  void DrawTextGdi(std::u16string_view text, const Rect& r, const Rect& area, const FontSpec& font,
                   const TextStyle& style) {
    if (!scratch_ || scratch_->width() < area.width() || scratch_->height() < area.height()) {
      const int w = std::max(area.width(), scratch_ ? scratch_->width() : 0);
      const int h = std::max(area.height(), scratch_ ? scratch_->height() : 0);
      scratch_.reset();
      scratch_ = std::make_unique<Dib>(w, h);
      if (!scratch_->ok()) {
        scratch_.reset();
        return;
      }
      ::SetBkMode(scratch_->dc(), TRANSPARENT);
      ::SetTextColor(scratch_->dc(), RGB(255, 255, 255));
    }
    ::GdiFlush();
    const int stride = scratch_->width();
    for (int y = 0; y < area.height(); ++y)
      std::memset(scratch_->bits() + static_cast<size_t>(y) * stride, 0,
                  static_cast<size_t>(area.width()) * 4);
    {
      Selection select(scratch_->dc(), FontFor(font));
      RECT tr{r.left - area.left, r.top - area.top, r.right - area.left, r.bottom - area.top};
      const UINT format = style.format & ~static_cast<uint32_t>(DT_CALCRECT | DT_MODIFYSTRING);
      ::DrawTextW(scratch_->dc(), Wide(text), static_cast<int>(text.size()), &tr, format);
      ::GdiFlush();
    }
    if (style.shadow) Compose(area, 1, 1, style.shadowColor);
    Compose(area, 0, 0, style.color);
  }

  void Compose(const Rect& area, int dx, int dy, uint32_t color) {
    const uint32_t alpha = color >> 24;
    const int stride = scratch_->width();
    for (int y = 0; y < area.height(); ++y) {
      const int ty = area.top + y + dy;
      if (ty < area.top || ty >= area.bottom) continue;
      const uint32_t* cover = scratch_->bits() + static_cast<size_t>(y) * stride;
      uint32_t* row = dib_.bits() + static_cast<size_t>(ty) * width();
      for (int x = 0; x < area.width(); ++x) {
        const uint32_t c = cover[x];
        const uint32_t coverage = std::max({Channel(c, 16), Channel(c, 8), Channel(c, 0)});
        const int tx = area.left + x + dx;
        if (coverage == 0 || tx >= area.right) continue;
        Over(row[tx], Premultiply(color, (alpha * coverage + 127) / 255));
      }
    }
  }

  Dib dib_;
  State state_;
  std::vector<State> saved_;
  gp::Image target_;  // GDI+'s view of dib_'s pixels
  std::unique_ptr<Dib> scratch_;
};

}  // namespace

TextMeasurer& PlatformTextMeasurer() {
  static WinMeasurer measurer;
  return measurer;
}

std::unique_ptr<Surface> CreateSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return nullptr;
  auto surface = std::make_unique<WinSurface>(width, height);
  if (!surface->ok()) return nullptr;
  return surface;
}

int LiveDrawingObjects() { return g_live_objects.load(); }

}  // namespace platform
