// A canvas that draws nothing and writes down every call, one line each, in
// coordinates after the origin moves: structure tests compare these lines the
// same on every platform. It measures text with a fixed rule (a character
// below U+0080 is half the font's pixel height wide, any other character the
// full height; a line is the pixel height high; word breaks at spaces), so
// layouts measured through it do not depend on fonts.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"

namespace uifw {

class RecordingCanvas : public platform::Canvas {
 public:
  void Save() override;
  void Restore() override;
  void ClipRect(const platform::Rect& rect) override;
  void Translate(int dx, int dy) override;
  void FillRect(const platform::Rect& rect, uint32_t color) override;
  void FrameRect(const platform::Rect& rect, uint32_t color) override;
  void GradientRect(const platform::Rect& rect, uint32_t from, uint32_t to, bool vertical) override;
  void DrawImage(const platform::Pixmap& image, const platform::Rect& source,
                 const platform::Rect& dest, uint8_t opacity,
                 platform::ImageFlip flip = platform::ImageFlip::kNone) override;
  void DrawText(std::u16string_view text, const platform::Rect& rect,
                const platform::FontSpec& font, const platform::TextStyle& style) override;
  platform::Size MeasureText(std::u16string_view text, int width, const platform::FontSpec& font,
                             uint32_t format, bool gdiplus) override;

  // Lines such as "fill 0,0,458,314 #FFFFFFFF" or
  // "image 96x32 src 32,0,64,32 dst 10,10,42,42 a255" or
  // "text 10,7,100,27 #FE000000 f-12/400 fmt28 \"确定\"" (text in UTF-8).
  const std::vector<std::string>& ops() const { return ops_; }
  void clear() { ops_.clear(); }
  // The current clip in current coordinates (empty rect = nothing visible).
  platform::Rect clip() const;

 private:
  struct State {
    int dx = 0, dy = 0;
    bool clipped = false;
    platform::Rect clip;  // absolute
  };
  platform::Rect Abs(const platform::Rect& r) const;
  static std::string RectText(const platform::Rect& r);
  State state_;
  std::vector<State> saved_;
  std::vector<std::string> ops_;
};

// The fixed measuring rule on its own, for layout without a canvas.
class FixedTextMeasurer : public platform::TextMeasurer {
 public:
  platform::Size MeasureText(std::u16string_view text, int width, const platform::FontSpec& font,
                             uint32_t format, bool gdiplus) override;
};

}  // namespace uifw
