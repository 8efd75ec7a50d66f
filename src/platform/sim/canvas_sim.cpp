// The simulated machine's drawing: Cairo image surfaces (ARGB32 is our
// premultiplied 0xAARRGGBB), Pango for text and Cairo's PNG reader. Text is
// laid out with fixed font options (grey antialiasing, no hinting, 96 dpi) so
// that the same text gives the same pixels on every run.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "platform/canvas.h"
#include "platform/image_decode.h"

namespace platform {
namespace {

// Every face the layouts name maps to the one CJK font the machine has.
constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
constexpr double kDpi = 96.0;

void SetSourceArgb(cairo_t* cr, uint32_t color) {
  cairo_set_source_rgba(cr, (color >> 16 & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, (color >> 24) / 255.0);
}

void AddStop(cairo_pattern_t* pattern, double offset, uint32_t color) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, (color >> 16 & 0xFF) / 255.0,
                                    (color >> 8 & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                                    (color >> 24) / 255.0);
}

void AddRect(cairo_t* cr, const Rect& r) {
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
}

// Copies the pixels of an ARGB32 or RGB24 surface.
Pixmap CopyPixels(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Pixmap out;
  out.width = cairo_image_surface_get_width(surface);
  out.height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(&out.pixels[static_cast<size_t>(y) * out.width],
                data + static_cast<size_t>(y) * stride, static_cast<size_t>(out.width) * 4);
  }
  if (opaque) {
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
  }
  return out;
}

// ---- Text ----------------------------------------------------------------

// One font map for the process, and a lock around every use of it: the
// measurer and the canvases may be used from any thread.
std::mutex& TextLock() {
  static std::mutex lock;
  return lock;
}

PangoFontMap* FontMap() {
  static PangoFontMap* map = [] {
    PangoFontMap* m = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), kDpi);
    return m;
  }();
  return map;
}

void ConfigureContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, kDpi);
}

// The pixel size of a LOGFONT height: a negative height is the character
// height, a positive one the cell height (about 1.25 times the former).
int PixelSize(int height) {
  if (height < 0) return -height;
  if (height > 0) return std::max(1, static_cast<int>(std::lround(height * 0.8)));
  return 12;
}

// Drops GDI's mnemonic prefixes: "&x" shows x, "&&" shows one "&".
std::u16string StripPrefixes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size())
      ++i;
    else if (text[i] == u'&')
      continue;
    out.push_back(text[i]);
  }
  return out;
}

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// A layout of `text` for a box `width` pixels wide (width <= 0: unbounded)
// and `height` high (only used to ellipsize wrapped text), with the DT_*
// flags' wrapping, ellipsis and alignment. The caller holds TextLock().
LayoutPtr MakeLayout(PangoContext* context, std::u16string_view text, int width, int height,
                     const FontSpec& font, uint32_t format, bool gdiplus) {
  LayoutPtr layout(pango_layout_new(context));
  std::string utf8 = cf::text::ToUtf8((gdiplus || (format & kDtNoPrefix)) ? std::u16string(text)
                                                                          : StripPrefixes(text));
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));

  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, kFontFamily);
  pango_font_description_set_absolute_size(desc, PixelSize(font.height) * PANGO_SCALE);
  int weight = font.weight <= 0 ? 400 : std::clamp(font.weight, 100, 1000);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout.get(), desc);
  pango_font_description_free(desc);
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }

  bool single = format & kDtSingleLine;
  bool wrap = (format & kDtWordBreak) && !single;
  PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
  if (format & kDtPathEllipsis) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
  if (format & (kDtEndEllipsis | kDtWordEllipsis)) ellipsize = PANGO_ELLIPSIZE_END;
  pango_layout_set_single_paragraph_mode(layout.get(), single);
  if (width > 0 && (wrap || ellipsize != PANGO_ELLIPSIZE_NONE)) {
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout.get(), ellipsize);
    // Wrapped text ellipsizes its last line that fits; otherwise each
    // paragraph keeps to one line.
    if (wrap && ellipsize != PANGO_ELLIPSIZE_NONE && height > 0) {
      pango_layout_set_height(layout.get(), height * PANGO_SCALE);
    }
  }
  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (format & kDtCenter)
    align = PANGO_ALIGN_CENTER;
  else if (format & kDtRight)
    align = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout.get(), align);
  return layout;
}

Size LogicalSize(PangoLayout* layout) {
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  return Size{logical.width, logical.height};
}

class PangoMeasurer final : public TextMeasurer {
 public:
  Size MeasureText(std::u16string_view text, int width, const FontSpec& font, uint32_t format,
                   bool gdiplus) override {
    std::lock_guard lock(TextLock());
    if (!context_) {
      context_ = pango_font_map_create_context(FontMap());
      ConfigureContext(context_);
    }
    uint32_t measureFormat = format & ~(kDtPathEllipsis | kDtEndEllipsis | kDtWordEllipsis);
    LayoutPtr layout = MakeLayout(context_, text, width, 0, font, measureFormat, gdiplus);
    return LogicalSize(layout.get());
  }

 private:
  PangoContext* context_ = nullptr;  // lives with the process
};

// ---- Images --------------------------------------------------------------

// The image turned as GDI+'s RotateFlip turns it.
Pixmap Turned(const Pixmap& image, ImageFlip flip) {
  int w = image.width, h = image.height;
  bool swap = flip == ImageFlip::kRotate90 || flip == ImageFlip::kRotate270;
  Pixmap out;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (flip) {
        case ImageFlip::kRotate90:
          sx = y;
          sy = h - 1 - x;
          break;
        case ImageFlip::kRotate180:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case ImageFlip::kRotate270:
          sx = w - 1 - y;
          sy = x;
          break;
        case ImageFlip::kFlipX:
          sx = w - 1 - x;
          break;
        case ImageFlip::kFlipY:
          sy = h - 1 - y;
          break;
        default:
          break;
      }
      out.pixels[static_cast<size_t>(y) * out.width + x] = image.At(sx, sy);
    }
  }
  return out;
}

bool Valid(const Pixmap& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<size_t>(image.width) * image.height;
}

// ---- Canvas and surface --------------------------------------------------

class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}

  void Save() override { cairo_save(cr_); }
  void Restore() override { cairo_restore(cr_); }
  void ClipRect(const Rect& rect) override {
    if (rect.empty()) {
      cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
      AddRect(cr_, rect);
    }
    cairo_clip(cr_);
  }
  void Translate(int dx, int dy) override { cairo_translate(cr_, dx, dy); }

  void FillRect(const Rect& rect, uint32_t color) override {
    if (rect.empty()) return;
    SetSourceArgb(cr_, color);
    AddRect(cr_, rect);
    cairo_fill(cr_);
  }

  void FrameRect(const Rect& rect, uint32_t color) override {
    if (rect.empty()) return;
    SetSourceArgb(cr_, color);
    cairo_save(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    AddRect(cr_, rect);
    Rect inner = rect.Deflate(1, 1);
    if (!inner.empty()) AddRect(cr_, inner);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void GradientRect(const Rect& rect, uint32_t from, uint32_t to, bool vertical) override {
    if (rect.empty()) return;
    // From the centre of the first pixel to the centre of the last, so the
    // ends take the two colours exactly.
    cairo_pattern_t* pattern =
        vertical ? cairo_pattern_create_linear(0, rect.top + 0.5, 0, rect.bottom - 0.5)
                 : cairo_pattern_create_linear(rect.left + 0.5, 0, rect.right - 0.5, 0);
    AddStop(pattern, 0, from);
    AddStop(pattern, 1, to);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, pattern);
    AddRect(cr_, rect);
    cairo_fill(cr_);
    cairo_pattern_destroy(pattern);
  }

  void DrawImage(const Pixmap& image, const Rect& source, const Rect& dest, uint8_t opacity,
                 ImageFlip flip) override {
    if (dest.empty() || opacity == 0 || !Valid(image)) return;
    if (flip != ImageFlip::kNone) {
      Pixmap turned = Turned(image, flip);
      DrawImage(turned, source, dest, opacity, ImageFlip::kNone);
      return;
    }
    Rect src = source.Intersect(Rect{0, 0, image.width, image.height});
    if (src.empty()) return;
    // The source rectangle's pixels, read in place (Cairo only reads them).
    auto* first = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(
        &image.pixels[static_cast<size_t>(src.top) * image.width + src.left]));
    cairo_surface_t* pixels = cairo_image_surface_create_for_data(
        first, CAIRO_FORMAT_ARGB32, src.width(), src.height(), image.width * 4);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, static_cast<double>(src.width()) / dest.width(),
                            static_cast<double>(src.height()) / dest.height());
    cairo_matrix_translate(&m, -dest.left, -dest.top);
    cairo_pattern_set_matrix(pattern, &m);
    bool copy = src.width() == dest.width() && src.height() == dest.height();
    cairo_pattern_set_filter(pattern, copy ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    // The edge pixels reach the edge of the destination.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);

    cairo_save(cr_);
    AddRect(cr_, dest);
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    if (opacity == 255) {
      cairo_paint(cr_);
    } else {
      cairo_paint_with_alpha(cr_, opacity / 255.0);
    }
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
    cairo_surface_finish(pixels);
    cairo_surface_destroy(pixels);
  }

  void DrawText(std::u16string_view text, const Rect& rect, const FontSpec& font,
                const TextStyle& style) override {
    uint32_t format = style.format;
    if ((format & kDtCalcRect) || text.empty()) return;
    std::lock_guard lock(TextLock());
    PangoContext* context = pango_font_map_create_context(FontMap());
    ConfigureContext(context);
    pango_cairo_update_context(cr_, context);
    LayoutPtr layout =
        MakeLayout(context, text, rect.width(), rect.height(), font, format, style.gdiplus);

    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    double x = rect.left;
    if (pango_layout_get_width(layout.get()) < 0) {
      // Unbounded lines: place the text block in the rectangle ourselves.
      if (format & kDtCenter)
        x += (rect.width() - logical.width) / 2.0;
      else if (format & kDtRight)
        x += rect.width() - logical.width;
      x -= logical.x;
    }
    double y = rect.top;
    if (format & kDtSingleLine) {
      if (format & kDtVCenter)
        y += (rect.height() - logical.height) / 2.0;
      else if (format & kDtBottom)
        y += rect.height() - logical.height;
    }
    x = std::floor(x);
    y = std::floor(y);

    cairo_save(cr_);
    if (!(format & kDtNoClip)) {
      AddRect(cr_, rect);
      cairo_clip(cr_);
    }
    if (style.shadow) {
      SetSourceArgb(cr_, style.shadowColor);
      cairo_move_to(cr_, x + 1, y + 1);
      pango_cairo_show_layout(cr_, layout.get());
    }
    SetSourceArgb(cr_, style.color);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
    layout.reset();
    g_object_unref(context);
  }

  Size MeasureText(std::u16string_view text, int width, const FontSpec& font, uint32_t format,
                   bool gdiplus) override {
    return PlatformTextMeasurer().MeasureText(text, width, font, format, gdiplus);
  }

 private:
  cairo_t* cr_;
};

class CairoSurface final : public Surface {
 public:
  CairoSurface(cairo_surface_t* surface, cairo_t* cr) : surface_(surface), cr_(cr), canvas_(cr) {}
  ~CairoSurface() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  int width() const override { return cairo_image_surface_get_width(surface_); }
  int height() const override { return cairo_image_surface_get_height(surface_); }
  Pixmap Snapshot() override { return CopyPixels(surface_); }
  Canvas& canvas() override { return canvas_; }
  void Clear(const Rect& rect) override {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
    cairo_fill(cr);
    cairo_destroy(cr);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  CairoCanvas canvas_;
};

struct PngReader {
  std::string_view bytes;
  size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace detail {

std::shared_ptr<const Pixmap> DecodePng(std::string_view bytes) {
  if (!PngWithinCaps(bytes)) return nullptr;
  PngReader reader{bytes};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  std::shared_ptr<const Pixmap> out;
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    cairo_format_t format = cairo_image_surface_get_format(png);
    if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
      out = std::make_shared<Pixmap>(CopyPixels(png));
    } else if (w > 0 && h > 0) {
      // Any other layout (grey, deep colour): painted onto ARGB32.
      cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(argb);
      cairo_set_source_surface(cr, png, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
      if (cairo_surface_status(argb) == CAIRO_STATUS_SUCCESS) {
        out = std::make_shared<Pixmap>(CopyPixels(argb));
      }
      cairo_surface_destroy(argb);
    }
  }
  cairo_surface_destroy(png);
  return out;
}

}  // namespace detail

TextMeasurer& PlatformTextMeasurer() {
  static PangoMeasurer measurer;
  return measurer;
}

std::unique_ptr<Surface> CreateSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_unique<CairoSurface>(surface, cr);
}

int LiveDrawingObjects() { return 0; }

bool SavePng(const Pixmap& pixmap, std::u16string_view path) {
  if (!Valid(pixmap) || pixmap.width > kMaxSurfaceSide || pixmap.height > kMaxSurfaceSide) {
    return false;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixmap.width, pixmap.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < pixmap.height; ++y) {
    std::memcpy(data + static_cast<size_t>(y) * stride,
                &pixmap.pixels[static_cast<size_t>(y) * pixmap.width],
                static_cast<size_t>(pixmap.width) * 4);
  }
  cairo_surface_mark_dirty(surface);
  std::string file = cf::text::ToUtf8(path);
  bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace platform
