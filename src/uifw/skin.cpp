/*
 * Turns skin markup into drawing objects that paint a control's background from an image resource,
 * an image file or plain colours. CreateSkin maps a tag to one of the classes, and ApplyAttribute
 * is then called once per attribute; it returns false for an unknown name or an unusable value.
 * Image-backed skins read their pixels only on first use, through EnsureLoaded, and keep them
 * until an attribute marks them stale. The image is treated as a horizontal strip of frames
 * `subwidth` wide, and the state index passed to Draw selects one frame. Images are drawn either
 * directly or in nine parts by DrawNineGrid, so that corners keep their size while edges and
 * centre stretch.
 */
#include "uifw/skin.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/text.h"
#include "common/ini_wrapper.h"
#include "platform/file.h"
#include "platform/image.h"
#include "platform/system_info.h"
#include "uifw/pools.h"
#include "uifw/values.h"

namespace uifw {

using platform::Canvas;
using platform::Pixmap;
using platform::Rect;
using platform::Size;

// The base skin draws nothing, has no size and ignores state. Its DrawEx drops the DPI flag and
// falls back to Draw.
void CVuxSkinBase::DrawStretched(Canvas&, const Rect&, int, uint8_t) {}
void CVuxSkinBase::Draw(Canvas&, const Rect&, int, uint8_t) {}
void CVuxSkinBase::DrawEx(Canvas& canvas, const Rect& rect, int state, bool, uint8_t opacity) {
  Draw(canvas, rect, state, opacity);
}
Size CVuxSkinBase::GetSkinSize() { return {}; }
bool CVuxSkinBase::IgnoresState() { return true; }

namespace {

// The frame a state index selects among `count`: -1 (no state) is the first
// frame and every other index wraps into range, negative ones included.
int FrameIndex(int state, int count) {
  // Examples with 3 frames: state -1 gives 0, 5 gives 2, and -2 gives ((-2 % 3) + 3) % 3 = 1.
  if (count <= 1 || state == -1) return 0;
  return ((state % count) + count) % count;
}

// Splits `total` pixels into a near and a far margin that never overlap:
// margins that do not fit shrink in proportion.
void FitMargins(int total, int& near, int& far) {
  near = std::max(0, near);
  far = std::max(0, far);
  total = std::max(0, total);
  // The sum is taken in 64 bits so that two huge margins cannot overflow. Example: total 10, near
  // 8, far 4 gives a sum of 12 > 10, so near = 8*10/12 = 6 and far takes the remaining 4; the two
  // always add up to exactly `total`.
  const int64_t sum = int64_t{near} + far;
  if (sum <= total) return;
  near = static_cast<int>(int64_t{near} * total / sum);
  far = total - near;
}

struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Draws `src` of the image over `dst` in nine parts: corners at the size of
// the margins (the destination's margins are the source's times `scale`),
// edges stretched along their side, the centre in both directions. With
// `tileMiddle` the middle column repeats at its own width instead.
void DrawNineGrid(Canvas& canvas, const Pixmap& image, Rect src, const Rect& dst, const Margins& m,
                  double scale, uint8_t opacity, platform::ImageFlip flip,
                  bool tileMiddle = false) {
  // The source is clipped to the image first, so the margins are fitted to pixels that exist.
  src = src.Intersect(Rect{0, 0, image.width, image.height});
  if (src.empty() || dst.empty()) return;
  int sl = m.left, sr = m.right, st = m.top, sb = m.bottom;
  // Margins are fitted twice: once to the source, then, after scaling, to the destination, so
  // corners never cross in a small target. Example: 10-pixel margins at scale 1.5 become 15 each;
  // in a 20-pixel-wide destination they shrink to 15*20/30 = 10 each.
  FitMargins(src.width(), sl, sr);
  FitMargins(src.height(), st, sb);
  auto scaled = [scale](int v) { return static_cast<int>(v * scale); };
  int dl = scaled(sl), dr = scaled(sr), dt = scaled(st), db = scaled(sb);
  FitMargins(dst.width(), dl, dr);
  FitMargins(dst.height(), dt, db);

  // Each array holds the four edges along one axis; the three cells lie between consecutive edges.
  const int sx[4] = {src.left, src.left + sl, src.right - sr, src.right};
  const int sy[4] = {src.top, src.top + st, src.bottom - sb, src.bottom};
  const int dx[4] = {dst.left, dst.left + dl, dst.right - dr, dst.right};
  const int dy[4] = {dst.top, dst.top + dt, dst.bottom - db, dst.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const Rect s{sx[col], sy[row], sx[col + 1], sy[row + 1]};
      const Rect d{dx[col], dy[row], dx[col + 1], dy[row + 1]};
      // A zero margin, or a middle squeezed out by its margins, gives an empty cell, which is
      // skipped.
      if (s.empty() || d.empty()) continue;
      if (col == 1 && tileMiddle) {
        // The step is the destination width of one source tile, kept at least 1 so the loop always
        // advances. The last tile is cut to what remains, and `sw` maps that width back into
        // source pixels. Example: a 4-pixel source middle at scale 1 across 10 pixels gives tiles
        // of 4, 4 and 2.
        const int step = std::max(1, scaled(s.width()));
        for (int x = d.left; x < d.right; x += step) {
          const int w = std::min(step, d.right - x);
          const int sw = std::max(1, std::min(s.width(), static_cast<int>(w / scale)));
          canvas.DrawImage(image, Rect{s.left, s.top, s.left + sw, s.bottom},
                           Rect{x, d.top, x + w, d.bottom}, opacity, flip);
        }
        continue;
      }
      canvas.DrawImage(image, s, d, opacity, flip);
    }
  }
}

// Example: opacity 200 with alpha 128 gives 200*128/255 = 100 after integer division.
uint8_t Scale255(uint8_t opacity, int alpha) {
  alpha = std::clamp(alpha, 0, 255);
  return static_cast<uint8_t>(opacity * alpha / 255);
}

// The factor is 1 unless the caller is DPI aware and the service exists and is enabled; a
// non-positive factor also falls back to 1.
double DpiFactor(bool dpiAware) {
  IDpiService* service = DpiService();
  if (!dpiAware || !service || !service->Enabled()) return 1.0;
  const float f = service->Factor();
  return f > 0 ? f : 1.0;
}

// The program's folder with a final backslash.
std::u16string ProgramFolder() {
  // Either slash counts as a separator. With no separator the folder is empty, so a relative path
  // is used as given.
  std::u16string path = platform::ExecutablePath();
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// A colon as the second character (a drive) or two leading backslashes (a network share) count as
// absolute; any other path is resolved against the program folder.
bool IsAbsolutePath(std::u16string_view p) {
  return (p.size() >= 2 && p[1] == u':') || (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\');
}

// ---------------------------------------------------------------------------
// Image skins: png, jpg, skinpng, skinjpg.

class ImageSkin : public CVuxSkinBase {
 public:
  enum Flavor { kPng, kJpg, kSkinPng, kSkinJpg };
  explicit ImageSkin(Flavor flavor) : flavor_(flavor) {}

  std::string_view kind() const override {
    switch (flavor_) {
      case kPng:
        return "png";
      case kJpg:
        return "jpg";
      case kSkinPng:
        return "skinpng";
      case kSkinJpg:
        return "skinjpg";
    }
    return "png";
  }

  bool ApplyAttribute(std::string_view a, std::string_view v) override {
    // Only the skin flavours take alpha, file and extern_alpha_key, and only png takes
    // wantimgwidth.
    const bool normal = flavor_ == kSkinPng || flavor_ == kSkinJpg;
    const bool full = flavor_ != kJpg;  // jpg reads only src, subwidth, left, top and two margins
    if (a == "src") {
      src_ = static_cast<uint32_t>(LeadingInt(v));
    } else if (a == "subwidth") {
      subwidth_ = std::max(0, LeadingInt(v));
    } else if (a == "left") {
      left_ = std::max(0, LeadingInt(v));
    } else if (a == "top") {
      top_ = std::max(0, LeadingInt(v));
    } else if (a == "margin_left") {
      margins_.left = std::max(0, LeadingInt(v));
    } else if (a == "margin_right") {
      margins_.right = std::max(0, LeadingInt(v));
    } else if (full && a == "margin_top") {
      margins_.top = std::max(0, LeadingInt(v));
    } else if (full && a == "margin_bottom") {
      margins_.bottom = std::max(0, LeadingInt(v));
    } else if (full && a == "flip") {
      flip_ = LeadingInt(v) != 0;
    } else if (full && a == "fliptype") {
      const int t = LeadingInt(v);
      // Only 0 to 4 and 6 are accepted; any other value is rejected and the previous flip type is
      // kept.
      if (t < 0 || t > 6 || t == 5) return false;
      fliptype_ = static_cast<platform::ImageFlip>(t);
    } else if (full && a == "middle_tile") {
      middleTile_ = LeadingInt(v) != 0;
    } else if (flavor_ == kPng && a == "wantimgwidth") {
      wantImgWidth_ = std::max(0, LeadingInt(v));
    } else if (normal && a == "alpha") {
      alpha_ = std::clamp(LeadingInt(v), 0, 255);
    } else if (normal && a == "file") {
      file_ = cf::text::FromUtf8(v);
    } else if (normal && a == "extern_alpha_key") {
      alphaKey_ = cf::text::FromUtf8(v);
    } else {
      return false;
    }
    // This runs after every accepted attribute, including ones that only affect drawing, so the
    // next draw reloads the image.
    loaded_ = false;  // a changed source is read again on next use
    return true;
  }

  ImageSource Source() const override {
    // A skin drawn from a file reports an empty resource source.
    if (!file_.empty()) return {};
    return {src_, {Type()}};
  }

  void EnsureLoaded() override {
    if (loaded_) return;
    // The flag is set before loading, so a failed load is not retried on each draw: image_ stays
    // null, Usable is false and nothing is drawn.
    loaded_ = true;
    if (!file_.empty()) {
      const std::u16string path = IsAbsolutePath(file_) ? file_ : ProgramFolder() + file_;
      std::string bytes;
      image_ = nullptr;
      // The bytes are decoded only when the read returns 0, and the read is capped at
      // kMaxImageFileBytes.
      if (platform::ReadWholeFile(path, bytes, platform::kMaxImageFileBytes) == 0)
        image_ = platform::DecodeImage(bytes);
    } else {
      image_ = FindImage(src_, Type());
    }
    // With an alpha key, the alpha attribute is replaced: it starts at 255 and takes the clamped
    // value that skincfg.ini in the program folder gives under "alpha" for that key, when the file
    // and the value exist.
    if (!alphaKey_.empty()) {
      cf::ini::KIniWrapper ini;
      alpha_ = 255;
      if (ini.LoadFile(ProgramFolder() + u"data\\skin\\skincfg.ini")) {
        const std::u16string value = ini.GetValue(u"alpha", alphaKey_);
        if (!value.empty()) alpha_ = std::clamp(LeadingInt(cf::text::ToUtf8(value)), 0, 255);
      }
    }
  }

  Size GetSkinSize() override {
    EnsureLoaded();
    // The reported width is one frame, not the whole strip.
    if (!image_ || image_->width <= 0 || image_->height <= 0) return {};
    return {FrameWidth(), image_->height};
  }

  bool IgnoresState() override {
    EnsureLoaded();
    // The state matters only when at least two whole frames fit in the image.
    return FrameCount() <= 1;
  }

  void DrawEx(Canvas& canvas, const Rect& rect, int state, bool dpiAware,
              uint8_t opacity) override {
    EnsureLoaded();
    if (!Usable() || rect.empty()) return;
    // DrawEx always draws in nine parts, scaled by the DPI factor, and never tiles the middle.
    DrawNineGrid(canvas, *image_, FrameSource(state), rect, margins_, DpiFactor(dpiAware),
                 Scale255(opacity, alpha_), Flip());
  }

  void Draw(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    EnsureLoaded();
    if (!Usable() || rect.empty()) return;
    const Rect src = FrameSource(state);
    if (src.empty()) return;  // offsets past the frame leave nothing to draw
    // A strip of several frames draws its frame at natural size at the rect's top-left, ignoring
    // the margins and the rect's size. A single frame fills the rect in nine parts, tiling the
    // middle when asked.
    if (FrameCount() > 1) {
      canvas.DrawImage(*image_, src, Rect::FromSize(rect.left, rect.top, src.width(), src.height()),
                       Scale255(opacity, alpha_), Flip());
      return;
    }
    DrawNineGrid(canvas, *image_, src, rect, margins_, 1.0, Scale255(opacity, alpha_), Flip(),
                 middleTile_);
  }

  void DrawStretched(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    EnsureLoaded();
    if (!Usable() || rect.empty()) return;
    // A single frame without wantimgwidth is drawn just as Draw would draw it, tiling included.
    // Otherwise a multi-frame strip is stretched here in nine parts, unlike in Draw.
    if (FrameCount() <= 1 && wantImgWidth_ == 0) {
      Draw(canvas, rect, state, opacity);
      return;
    }
    // The image as if scaled to `wantimgwidth` first: its margins scale with it.
    const double scale = wantImgWidth_ > 0 ? double(wantImgWidth_) / image_->width : 1.0;
    DrawNineGrid(canvas, *image_, FrameSource(state), rect, margins_, scale,
                 Scale255(opacity, alpha_), Flip());
  }

 private:
  bool Usable() const { return image_ && image_->width > 0 && image_->height > 0; }
  // A frame is never wider than the image.
  int FrameWidth() const {
    // Example: subwidth 30 on a 100-pixel image gives frames 30 wide and FrameCount 3, leaving the
    // last 10 columns unused.
    return subwidth_ > 0 ? std::min(subwidth_, image_->width) : image_->width;
  }
  int FrameCount() const {
    if (!Usable()) return 1;
    return std::max(1, image_->width / FrameWidth());
  }
  // The frame's source: from the offset within the frame to its far edges,
  // inside both the frame and the image.
  Rect FrameSource(int state) const {
    const int fw = FrameWidth();
    const int x = FrameIndex(state, FrameCount()) * fw;
    const Rect frame{x, 0, x + fw, image_->height};
    // `left` and `top` crop from the frame's top-left corner. Offsets at or past the frame's size
    // leave an empty rect, which makes Draw return.
    const Rect src{x + left_, top_, x + fw, image_->height};
    return src.Intersect(frame).Intersect(Rect{0, 0, image_->width, image_->height});
  }
  // The `flip` attribute wins over `fliptype`.
  platform::ImageFlip Flip() const { return flip_ ? platform::ImageFlip::kFlipX : fliptype_; }

  // The skin flavours look images up with the same type as their plain flavour.
  std::string_view Type() const { return (flavor_ == kJpg || flavor_ == kSkinJpg) ? "jpg" : "png"; }

  Flavor flavor_;
  uint32_t src_ = 0;
  int subwidth_ = 0, left_ = 0, top_ = 0;
  Margins margins_;
  bool flip_ = false;
  platform::ImageFlip fliptype_ = platform::ImageFlip::kNone;
  bool middleTile_ = false;
  int wantImgWidth_ = 0;
  int alpha_ = 255;
  std::u16string file_, alphaKey_;
  bool loaded_ = false;
  std::shared_ptr<const Pixmap> image_;
};

// ---------------------------------------------------------------------------
// Bitmap skins: imglst, imgframe, imghorzex share the bitmap attributes.

class BitmapSkin : public CVuxSkinBase {
 public:
  // Only src, mode and maskcolor mark the image for reloading; alpha, subwidth and the stretch
  // flags take effect at draw time.
  bool ApplyAttribute(std::string_view a, std::string_view v) override {
    if (a == "src") {
      src_ = static_cast<uint32_t>(LeadingInt(v));
      loaded_ = false;
    } else if (a == "mask") {
      mask_ = LeadingInt(v);
    } else if (a == "alpha") {
      alpha_ = std::clamp(LeadingInt(v), 0, 255);
    } else if (a == "subwidth") {
      subwidth_ = std::max(0, LeadingInt(v));
    } else if (a == "mode") {
      if (v == "none")
        mode_ = Mode::kNone;
      else if (v == "mask")
        mode_ = Mode::kMask;
      else if (v == "alpha")
        mode_ = Mode::kAlpha;
      else
        return false;
      loaded_ = false;
    } else if (a == "maskcolor") {
      maskColor_ = ParseColor(v);
      loaded_ = false;
    } else if (a == "stretch-x") {
      stretchX_ = LeadingInt(v) != 0;
    } else if (a == "stretch-y") {
      stretchY_ = LeadingInt(v) != 0;
    } else {
      return false;
    }
    return true;
  }

  // Bitmap skins try the bmp type first, then png.
  ImageSource Source() const override { return {src_, {"bmp", "png"}}; }

  void EnsureLoaded() override {
    if (loaded_) return;
    loaded_ = true;
    image_ = nullptr;
    for (std::string_view type : Source().types)
      if ((image_ = FindImage(src_, type))) break;
    // The masked image is a copy, so the pixels shared by FindImage's other users keep their mask
    // colour.
    if (image_ && mode_ == Mode::kMask) {
      // The mask colour becomes transparent.
      auto masked = std::make_shared<Pixmap>(*image_);
      // Only the RGB parts are compared; every matching pixel becomes 0, fully transparent.
      const uint32_t key = ToArgb(maskColor_) & 0x00FFFFFF;
      for (auto& p : masked->pixels)
        if ((p & 0x00FFFFFF) == key) p = 0;
      image_ = std::move(masked);
    }
  }

  Size GetSkinSize() override {
    EnsureLoaded();
    if (!Usable()) return {};
    return {FrameWidth(), image_->height};
  }
  bool IgnoresState() override {
    EnsureLoaded();
    return FrameCount() <= 1;
  }

 protected:
  enum class Mode { kNone, kMask, kAlpha };
  bool Usable() const { return image_ && image_->width > 0 && image_->height > 0; }
  int FrameWidth() const {
    return subwidth_ > 0 ? std::min(subwidth_, image_->width) : image_->width;
  }
  int FrameCount() const { return Usable() ? std::max(1, image_->width / FrameWidth()) : 1; }
  Rect FrameSource(int state) const {
    const int x = FrameIndex(state, FrameCount()) * FrameWidth();
    // Unlike ImageSkin, there is no offset crop. The image is dereferenced here, so callers check
    // Usable first.
    return Rect{x, 0, x + FrameWidth(), image_->height};
  }
  uint8_t Opacity(uint8_t opacity) const {
    // The alpha attribute applies only in mask or alpha mode; with mode none, the caller's opacity
    // passes through unchanged.
    return mode_ == Mode::kNone ? opacity : Scale255(opacity, alpha_);
  }

  uint32_t src_ = 0;
  int mask_ = 0;
  int alpha_ = 255;
  int subwidth_ = 0;
  Mode mode_ = Mode::kNone;
  ColorRef maskColor_ = 0xFF00FF;
  bool stretchX_ = false, stretchY_ = false;
  bool loaded_ = false;
  std::shared_ptr<const Pixmap> image_;
};

class ImageListSkin : public BitmapSkin {
 public:
  std::string_view kind() const override { return "imglst"; }
  void Draw(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    EnsureLoaded();
    if (!Usable() || rect.empty()) return;
    const Rect src = FrameSource(state);
    // The frame stretches only when both stretch-x and stretch-y are set; either one alone draws
    // the frame at natural size.
    const Rect dst = (stretchX_ && stretchY_)
                         ? rect
                         : Rect::FromSize(rect.left, rect.top, src.width(), src.height());
    canvas.DrawImage(*image_, src, dst, Opacity(opacity));
  }
  void DrawStretched(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    Draw(canvas, rect, state, opacity);
  }
};

class ImageFrameSkin : public BitmapSkin {
 public:
  std::string_view kind() const override { return "imgframe"; }
  bool ApplyAttribute(std::string_view a, std::string_view v) override {
    if (a == "crbg") {
      crbg_ = ParseColor(v);
    } else if (a == "left") {
      cornerW_ = std::max(0, LeadingInt(v));
    } else if (a == "top") {
      cornerH_ = std::max(0, LeadingInt(v));
    } else if (a == "part") {
      // "all" sets every side bit, and a number keeps only the four side bits. Example: 5 (0x01 |
      // 0x04) draws the top and bottom edges and their corners.
      part_ = v == "all" ? kAll : static_cast<uint32_t>(LeadingInt(v)) & kAll;
    } else if (a == "middle" || a == "bottom" || a == "center" || a == "right") {
      extra_.emplace_back(a);  // kept for the list's sake; the frame needs only its corners
    } else {
      return BitmapSkin::ApplyAttribute(a, v);
    }
    return true;
  }
  void Draw(Canvas& canvas, const Rect& r, int, uint8_t opacity) override {
    EnsureLoaded();
    if (r.empty()) return;
    // Both corners on an axis start at the same size and are fitted to the target rect, just as
    // DrawNineGrid fits its margins.
    int cl = cornerW_, cr = cornerW_, ct = cornerH_, cb = cornerH_;
    FitMargins(r.width(), cl, cr);
    FitMargins(r.height(), ct, cb);
    if (Usable()) {
      const int W = image_->width, H = image_->height;
      int sl = cornerW_, sr = cornerW_, st = cornerH_, sb = cornerH_;
      // The source corners are fitted to one pixel less than the image, so a column and a row
      // remain for the edges. Example: W 10 with left 8 gives 8*9/16 = 4 and 5, and the edge
      // column is x 4 to 5.
      FitMargins(W - 1, sl, sr);
      FitMargins(H - 1, st, sb);
      const bool top = part_ & kTop, bottom = part_ & kBottom, left = part_ & kLeft,
                 right = part_ & kRight;
      const uint8_t a = Opacity(opacity);
      auto draw = [&](bool on, Rect s, Rect d) {
        if (on && !s.empty() && !d.empty()) canvas.DrawImage(*image_, s, d, a);
      };
      draw(top && left, {0, 0, sl, st}, {r.left, r.top, r.left + cl, r.top + ct});
      draw(top && right, {W - sr, 0, W, st}, {r.right - cr, r.top, r.right, r.top + ct});
      draw(bottom && left, {0, H - sb, sl, H}, {r.left, r.bottom - cb, r.left + cl, r.bottom});
      draw(bottom && right, {W - sr, H - sb, W, H},
           {r.right - cr, r.bottom - cb, r.right, r.bottom});
      // Each edge stretches one column or row of pixels taken just inside the near corner; a side
      // whose bit is off is not drawn.
      draw(top, {sl, 0, sl + 1, st}, {r.left + cl, r.top, r.right - cr, r.top + ct});
      draw(bottom, {sl, H - sb, sl + 1, H}, {r.left + cl, r.bottom - cb, r.right - cr, r.bottom});
      draw(left, {0, st, sl, st + 1}, {r.left, r.top + ct, r.left + cl, r.bottom - cb});
      draw(right, {W - sr, st, W, st + 1}, {r.right - cr, r.top + ct, r.right, r.bottom - cb});
    }
    // The background colour fills the interior even when no image loaded, with the caller's
    // opacity applied through ToArgb.
    if (crbg_)
      canvas.FillRect({r.left + cl, r.top + ct, r.right - cr, r.bottom - cb},
                      ToArgb(*crbg_, opacity));
  }
  void DrawStretched(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    Draw(canvas, rect, state, opacity);
  }
  Size GetSkinSize() override { return {}; }

 private:
  static constexpr uint32_t kTop = 0x01, kBottom = 0x04, kLeft = 0x08, kRight = 0x20;
  static constexpr uint32_t kAll = kTop | kBottom | kLeft | kRight;
  std::optional<ColorRef> crbg_;
  int cornerW_ = 0, cornerH_ = 0;
  uint32_t part_ = kAll;
  std::vector<std::string> extra_;
};

class HorzExtendSkin : public BitmapSkin {
 public:
  std::string_view kind() const override { return "imghorzex"; }
  bool ApplyAttribute(std::string_view a, std::string_view v) override {
    if (a == "left") {
      left_ = std::max(0, LeadingInt(v));
      return true;
    }
    return BitmapSkin::ApplyAttribute(a, v);
  }
  void Draw(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    EnsureLoaded();
    if (!Usable() || rect.empty()) return;
    // Fixed ends of `left` pixels, the middle stretched.
    DrawNineGrid(canvas, *image_, FrameSource(state), rect, Margins{left_, 0, left_, 0}, 1.0,
                 Opacity(opacity), platform::ImageFlip::kNone);
  }
  void DrawStretched(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    Draw(canvas, rect, state, opacity);
  }
  Size GetSkinSize() override { return {}; }

 private:
  int left_ = 0;
};

// ---------------------------------------------------------------------------

class ButtonSkin : public CVuxSkinBase {
 public:
  std::string_view kind() const override { return "button"; }
  bool ApplyAttribute(std::string_view a, std::string_view v) override {
    if (a == "border")
      border_ = ParseColor(v);
    else if (a == "bg")
      bg_ = ParseColor(v);
    else if (a == "bgup")
      up_[0] = ParseColor(v);
    else if (a == "bguphover")
      up_[1] = ParseColor(v);
    else if (a == "bguppush")
      up_[2] = ParseColor(v);
    else if (a == "bgdown")
      down_[0] = ParseColor(v);
    else if (a == "bgdownhover")
      down_[1] = ParseColor(v);
    else if (a == "bgdownpush")
      down_[2] = ParseColor(v);
    else if (a == "useborder")
      useBorder_ = LeadingInt(v) != 0;
    else
      return false;
    return true;
  }
  void Draw(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    if (rect.empty()) return;
    canvas.FillRect(rect, ToArgb(bg_, opacity));
    // With a border, the gradient is inset by 2 pixels on each side, and the border is framed over
    // the edge afterwards.
    const Rect inner = useBorder_ ? rect.Deflate(2, 2) : rect;
    if (!(state & kDisabled) && !inner.empty()) {
      // Pressed beats hovered. A disabled state draws only the background and the border.
      const int i = (state & kPressed) ? 2 : (state & kHovered) ? 1 : 0;
      canvas.GradientRect(inner, ToArgb(up_[i], opacity), ToArgb(down_[i], opacity), true);
    }
    if (useBorder_) canvas.FrameRect(rect, ToArgb(border_, opacity));
  }
  void DrawStretched(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    Draw(canvas, rect, state, opacity);
  }
  // The colours depend on the hover and press bits, so the state always matters.
  bool IgnoresState() override { return false; }

 private:
  static constexpr int kHovered = 0x01, kPressed = 0x02, kDisabled = 0x10;
  ColorRef border_ = 0, bg_ = 0;
  ColorRef up_[3] = {0, 0, 0}, down_[3] = {0, 0, 0};
  bool useBorder_ = false;
};

class GradationSkin : public CVuxSkinBase {
 public:
  std::string_view kind() const override { return "gradation"; }
  bool ApplyAttribute(std::string_view a, std::string_view v) override {
    if (a == "size") {
      size_ = LeadingInt(v);
    } else if (a == "from") {
      from_ = ParseColor(v);
    } else if (a == "to") {
      to_ = ParseColor(v);
    } else if (a == "direction") {
      if (v == "horz")
        vertical_ = false;
      else if (v == "vert")
        vertical_ = true;
      else
        return false;
    } else {
      return false;
    }
    return true;
  }
  void Draw(Canvas& canvas, const Rect& rect, int, uint8_t opacity) override {
    if (rect.empty()) return;
    // The clip is saved and restored, so it does not leak to later drawing on the same canvas.
    canvas.Save();
    canvas.ClipRect(rect);
    // `to` fills the whole rect. The gradient then covers only the first `size` pixels from the
    // top or left edge, and the rest keeps the `to` colour; without `from`, only the fill is
    // drawn.
    if (to_) canvas.FillRect(rect, ToArgb(*to_, opacity));
    if (from_ && to_) {
      Rect g = rect;
      if (size_ > 0) {
        if (vertical_)
          g.bottom = rect.top + std::min(size_, rect.height());
        else
          g.right = rect.left + std::min(size_, rect.width());
      }
      canvas.GradientRect(g, ToArgb(*from_, opacity), ToArgb(*to_, opacity), vertical_);
    }
    canvas.Restore();
  }
  void DrawStretched(Canvas& canvas, const Rect& rect, int state, uint8_t opacity) override {
    Draw(canvas, rect, state, opacity);
  }

 private:
  int size_ = 0;
  std::optional<ColorRef> from_, to_;
  bool vertical_ = false;
};

}  // namespace

// An unknown tag gives null.
std::unique_ptr<CVuxSkinBase> CreateSkin(std::string_view tag) {
  if (tag == "png") return std::make_unique<ImageSkin>(ImageSkin::kPng);
  if (tag == "jpg") return std::make_unique<ImageSkin>(ImageSkin::kJpg);
  if (tag == "skinpng") return std::make_unique<ImageSkin>(ImageSkin::kSkinPng);
  if (tag == "skinjpg") return std::make_unique<ImageSkin>(ImageSkin::kSkinJpg);
  if (tag == "imglst") return std::make_unique<ImageListSkin>();
  if (tag == "imgframe") return std::make_unique<ImageFrameSkin>();
  if (tag == "imghorzex") return std::make_unique<HorzExtendSkin>();
  if (tag == "button") return std::make_unique<ButtonSkin>();
  if (tag == "gradation") return std::make_unique<GradationSkin>();
  return nullptr;
}

}  // namespace uifw
