#include "support/recording_canvas.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace uifw {
namespace {

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "#%08X", v);
  return b;
}

int PixelHeight(const platform::FontSpec& font) {
  const int h = std::abs(font.height);
  return h == 0 ? 12 : h;
}

int CharWidth(char16_t c, int pixelHeight) { return c < 0x80 ? pixelHeight / 2 : pixelHeight; }

}  // namespace

platform::Size FixedTextMeasurer::MeasureText(std::u16string_view text, int width,
                                              const platform::FontSpec& font, uint32_t format,
                                              bool) {
  if (text.empty()) return {};
  const int h = PixelHeight(font);
  const bool wrap = (format & platform::kDtWordBreak) && !(format & platform::kDtSingleLine);
  int lines = 1, line = 0, widest = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\n' && !(format & platform::kDtSingleLine)) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    const int w = CharWidth(c, h);
    if (wrap && width > 0 && line > 0 && line + w > width) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      if (c == u' ') continue;
    }
    line += w;
  }
  widest = std::max(widest, line);
  return {widest, lines * h};
}

platform::Rect RecordingCanvas::Abs(const platform::Rect& r) const {
  return r.Offset(state_.dx, state_.dy);
}

std::string RecordingCanvas::RectText(const platform::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

void RecordingCanvas::Save() { saved_.push_back(state_); }

void RecordingCanvas::Restore() {
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

void RecordingCanvas::ClipRect(const platform::Rect& rect) {
  const platform::Rect a = Abs(rect);
  state_.clip = state_.clipped ? state_.clip.Intersect(a) : a;
  state_.clipped = true;
  ops_.push_back("clip " + RectText(state_.clip));
}

platform::Rect RecordingCanvas::clip() const {
  if (!state_.clipped) return platform::Rect{-32768, -32768, 32767, 32767};
  return state_.clip.Offset(-state_.dx, -state_.dy);
}

void RecordingCanvas::Translate(int dx, int dy) {
  state_.dx += dx;
  state_.dy += dy;
}

void RecordingCanvas::FillRect(const platform::Rect& rect, uint32_t color) {
  if (rect.empty()) return;
  ops_.push_back("fill " + RectText(Abs(rect)) + " " + Hex(color));
}

void RecordingCanvas::FrameRect(const platform::Rect& rect, uint32_t color) {
  if (rect.empty()) return;
  ops_.push_back("frame " + RectText(Abs(rect)) + " " + Hex(color));
}

void RecordingCanvas::GradientRect(const platform::Rect& rect, uint32_t from, uint32_t to,
                                   bool vertical) {
  if (rect.empty()) return;
  ops_.push_back("gradient " + RectText(Abs(rect)) + " " + Hex(from) + " " + Hex(to) +
                 (vertical ? " vert" : " horz"));
}

void RecordingCanvas::DrawImage(const platform::Pixmap& image, const platform::Rect& source,
                                const platform::Rect& dest, uint8_t opacity,
                                platform::ImageFlip flip) {
  const platform::Rect src = source.Intersect(platform::Rect{0, 0, image.width, image.height});
  if (src.empty() || dest.empty()) return;
  std::string line = "image " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                     " src " + RectText(src) + " dst " + RectText(Abs(dest)) + " a" +
                     std::to_string(opacity);
  if (flip != platform::ImageFlip::kNone) line += " flip" + std::to_string(static_cast<int>(flip));
  ops_.push_back(line);
}

void RecordingCanvas::DrawText(std::u16string_view text, const platform::Rect& rect,
                               const platform::FontSpec& font, const platform::TextStyle& style) {
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, "%X", style.format);
  ops_.push_back("text " + RectText(Abs(rect)) + " " + Hex(style.color) + " f" +
                 std::to_string(font.height) + "/" + std::to_string(font.weight) +
                 (font.italic ? "i" : "") + (font.underline ? "u" : "") + " fmt" + fmt +
                 (style.gdiplus ? " gdip" : "") + " \"" + cf::text::ToUtf8(text) + "\"");
}

platform::Size RecordingCanvas::MeasureText(std::u16string_view text, int width,
                                            const platform::FontSpec& font, uint32_t format,
                                            bool gdiplus) {
  FixedTextMeasurer m;
  return m.MeasureText(text, width, font, format, gdiplus);
}

}  // namespace uifw
