/*
 * Lays out and paints a rich-text control whose content is a small XML markup of text, line
 * breaks, pen offsets, links, images and format elements. LoadFromXml and SetMarkup store the
 * content as a document under a "richtext" root and forget the cached layout. LayOut walks that
 * document with a Walk pen, cuts text into runs that fit each line and rebuilds the link
 * rectangles in links_. Paint lays out again on every call, draws the runs clipped to the margin
 * area and then draws the links over them. Mouse handling needs current link rectangles, so it
 * lays out through the container's measurer when the layout was forgotten, then tracks hover and
 * press and reports a click released on the pressed link.
 */
#include "uifw/rich_text.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "platform/file.h"
#include "platform/image.h"
#include "platform/window.h"
#include "uifw/controls.h"
#include "uifw/log.h"
#include "uifw/pools.h"
#include "uifw/values.h"

namespace uifw {
namespace {

// Each run is drawn on one line, with no prefix handling and no clipping to its rectangle; the
// layout has already fitted it.
constexpr uint32_t kRunFormat =
    platform::kDtSingleLine | platform::kDtNoPrefix | platform::kDtNoClip;

// `wanted` must be lowercase: OR-ing 0x20 lowers ASCII capitals, so "BR" matches "br", and both
// names must end together, so "bra" does not.
bool Is(const char* name, const char* wanted) {
  for (; *name && *wanted; ++name, ++wanted)
    if ((*name | 0x20) != *wanted) return false;  // element names ignore case
  return *name == *wanted;
}

std::string_view AttributeOf(const tinyxml2::XMLElement& e, const char* name) {
  const char* v = e.Attribute(name);
  return v ? std::string_view(v) : std::string_view();
}

// The text of all the text nodes below `node`, in document order.
void CollectText(const tinyxml2::XMLNode& node, std::string& out, int depth) {
  // Nesting past kMaxRichTextDepth is dropped, which bounds the recursion; elements inside a link
  // give only their text.
  if (depth > kMaxRichTextDepth) return;
  for (const tinyxml2::XMLNode* n = node.FirstChild(); n; n = n->NextSibling()) {
    if (n->ToText())
      out += n->Value();
    else
      CollectText(*n, out, depth + 1);
  }
}

}  // namespace

// The pen and the current format while the content is walked.
struct CVuxRichText::Walk {
  platform::TextMeasurer* measurer = nullptr;
  std::vector<Run>* runs = nullptr;
  // `bottom` is the first y that is no longer laid out.
  int left = 0, right = 0, bottom = 0;
  int lineHeight = 1, spacing = 0;
  int x = 0, y = 0;
  uint16_t font = 0;
  ColorRef color = 0;
  int raise = 0;  // `g`: how far runs are lifted
  bool stopped = false;

  // Back to the left edge one line lower; a line that would start at or below `bottom` stops the
  // whole walk.
  void NewLine() {
    x = left;
    y += lineHeight;
    if (y >= bottom) stopped = true;  // nothing below the area is seen
  }
};

CVuxRichText::CVuxRichText(std::string tag) : CVuxWindow(std::move(tag)) {}
CVuxRichText::~CVuxRichText() = default;

// Returns 1 for the attributes handled here; "adjustpos" is accepted and has no effect, and any
// other name goes to the base window. No repaint is requested while loading.
int CVuxRichText::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "defaultfont") {
    defaultFont_ = ParseFontCode(value);
  } else if (name == "linkclass") {
    // An unknown class name gets the default style's fonts and colours.
    const VuxStyle& s = FindStyle(value);
    linkFont_ = s.font;
    linkHoverFont_ = s.hoverfont;
    linkColor_ = s.crtext;
    linkHoverColor_ = s.crhover;
    linkDisabledColor_ = s.crdisabled;
  } else if (name == "forcecursor") {
    forceCursor_ = LeadingInt(value) != 0;
  } else if (name == "autoadjustyahei") {
    autoAdjustYaHei_ = LeadingInt(value) != 0;
  } else if (name != "adjustpos") {
    return CVuxWindow::ApplyAttribute(name, value, loading);
  }
  if (!loading) RepaintSelf();
  return 1;
}

// The children are deep-copied into a document of their own, so the content outlives `element` and
// is walked like SetMarkup content.
bool CVuxRichText::LoadFromXml(const tinyxml2::XMLElement& element) {
  CVuxWindow::LoadFromXml(element);
  text_.clear();
  auto doc = std::make_unique<tinyxml2::XMLDocument>();
  tinyxml2::XMLElement* root = doc->NewElement("richtext");
  doc->InsertEndChild(root);
  for (const tinyxml2::XMLNode* n = element.FirstChild(); n; n = n->NextSibling())
    root->InsertEndChild(n->DeepClone(doc.get()));
  content_ = std::move(doc);
  ForgetLayout();
  return true;
}

bool CVuxRichText::SetMarkup(std::string_view markup) {
  auto doc = std::make_unique<tinyxml2::XMLDocument>();
  // The root lets plain text and several sibling elements parse as one document; on failure the
  // old content and layout stay.
  const std::string wrapped = "<richtext>" + std::string(markup) + "</richtext>";
  if (doc->Parse(wrapped.data(), wrapped.size()) != tinyxml2::XML_SUCCESS || !doc->RootElement())
    return false;
  content_ = std::move(doc);
  ForgetLayout();
  RepaintSelf();
  return true;
}

void CVuxRichText::OnRectChanged() { ForgetLayout(); }

void CVuxRichText::ForgetLayout() {
  links_.clear();
  linksKnown_ = false;
  // Both indices point into links_, so they are reset with it; linksKnown_ false makes the next
  // mouse message lay out again.
  hovered_ = pressed_ = -1;
}

const platform::FontSpec& CVuxRichText::LinkFont(bool hovered) const {
  // The hover font applies only when one was set; a zero code falls back to the control's default
  // font.
  const uint16_t code = hovered && linkHoverFont_ ? linkHoverFont_ : linkFont_;
  return FontForCode(code ? code : defaultFont_, dpiAware());
}

void CVuxRichText::Text(Walk& w, std::u16string_view rest) {
  const platform::FontSpec& font = FontForCode(w.font, dpiAware());
  int width = 0;
  while (!rest.empty() && !w.stopped) {
    // The longest prefix that fits the rest of the line; a line start
    // always takes at least one character, so the walk makes progress.
    size_t lo = 0, hi = rest.size();
    while (lo < hi) {
      // Rounding mid up ensures progress: with lo 0 and hi 1, mid is 1. Example: 5-pixel
      // characters, pen at 0, right edge 100 and 30 characters give a 20-character piece, and the
      // other 10 start a new line.
      const size_t mid = (lo + hi + 1) / 2;
      const Size sz =
          w.measurer->MeasureText(rest.substr(0, mid), 0, font, platform::kDtSingleLine, false);
      if (w.x + sz.width <= w.right)
        lo = mid;
      else
        hi = mid - 1;
    }
    // Mid-line the text wraps and is tried again; at a line start one character is taken even when
    // too wide, or the loop would never end.
    if (lo == 0) {
      if (w.x > w.left) {
        w.NewLine();
        continue;
      }
      lo = 1;
    }
    const std::u16string_view piece = rest.substr(0, lo);
    const Size sz = w.measurer->MeasureText(piece, 0, font, platform::kDtSingleLine, false);
    // The measuring walk has no runs vector: it moves the pen without recording.
    if (w.runs)
      w.runs->push_back(Run{std::u16string(piece),
                            Rect::FromSize(w.x, w.y - w.raise, sz.width, sz.height), font,
                            ToArgb(w.color), nullptr});
    width = sz.width;
    rest.remove_prefix(lo);
    if (!rest.empty()) w.NewLine();
  }
  // Only the last piece's width moves the pen, since every earlier piece ended its line.
  if (!w.stopped) w.x += width + w.spacing;
}

void CVuxRichText::Image(Walk& w, std::string_view path) {
  std::string bytes;
  if (path.empty() ||
      platform::ReadWholeFile(cf::text::FromUtf8(path), bytes, platform::kMaxImageFileBytes) != 0)
    return;
  auto image = platform::DecodeImage(bytes);
  // A file that cannot be read or decoded, or has no size, is skipped and the pen does not move.
  if (!image || image->width <= 0 || image->height <= 0) return;  // skipped
  int width = DpiScale(image->width, dpiAware()), height = DpiScale(image->height, dpiAware());
  // Taller than a line, the image is scaled down keeping its shape: 40x60 with lines of 20 becomes
  // 13x20; the 64-bit product cannot overflow.
  if (height > w.lineHeight) {
    width = static_cast<int>(int64_t{width} * w.lineHeight / height);
    height = w.lineHeight;
  }
  if (w.x + width > w.right && w.x > w.left) w.NewLine();
  if (w.stopped) return;
  if (w.runs)
    w.runs->push_back(Run{{}, Rect::FromSize(w.x, w.y, width, height), {}, 0, std::move(image)});
  w.x += width;
}

void CVuxRichText::WalkNode(Walk& w, const tinyxml2::XMLNode& node, int depth) {
  if (depth > kMaxRichTextDepth) return;
  for (const tinyxml2::XMLNode* n = node.FirstChild(); n && !w.stopped; n = n->NextSibling()) {
    if (const tinyxml2::XMLText* t = n->ToText()) {
      Text(w, cf::text::FromUtf8(t->Value()));
      continue;
    }
    const tinyxml2::XMLElement* e = n->ToElement();
    if (!e) continue;
    const char* name = e->Name();
    // Kept so the element's format can be undone after its children are walked.
    const Walk saved = w;
    if (Is(name, "br")) {
      w.NewLine();
      continue;
    }
    if (Is(name, "o")) {
      // Past the line's end the pen goes on along the following lines:
      // worked out at once, and the walk stops below the area.
      const int64_t width = w.right - w.left;
      // Example: area width 100, pen 30 from the left and an offset of 150 give 180 travelled: one
      // line down, at 80 from the left.
      const int64_t travelled = int64_t{w.x - w.left} + ParseHexCode(AttributeOf(*e, "offset"));
      // A width of zero or less would divide by zero, so the walk stops.
      if (width <= 0) {
        w.stopped = true;
        continue;
      }
      const int64_t y = w.y + travelled / width * w.lineHeight;
      if (y >= w.bottom) {
        w.stopped = true;
        continue;
      }
      w.x = w.left + static_cast<int>(travelled % width);
      w.y = static_cast<int>(y);
      continue;
    }
    if (Is(name, "a")) {
      std::string utf8;
      CollectText(*e, utf8, depth + 1);
      Link link;
      link.text = cf::text::FromUtf8(utf8);
      link.id = LeadingInt(AttributeOf(*e, "id"));
      // A missing colour leaves the optional unset, so Paint falls back to the link class's
      // colours.
      if (e->Attribute("color")) link.color = ParseColor(AttributeOf(*e, "color"));
      if (e->Attribute("hover_color")) link.hoverColor = ParseColor(AttributeOf(*e, "hover_color"));
      // Measured in the link font whatever format surrounds the link.
      const Size sz =
          w.measurer->MeasureText(link.text, 0, LinkFont(false), platform::kDtSingleLine, false);
      // A link is never split: one that does not fit starts the next line.
      if (w.x + sz.width > w.right && w.x > w.left) w.NewLine();
      if (w.stopped) continue;
      link.rect = Rect::FromSize(w.x, w.y, sz.width, sz.height);
      // Links are kept only on the drawing walk, so the centring walk in LayOut adds no copies.
      if (w.runs) links_.push_back(std::move(link));
      w.x += sz.width + w.spacing;
      continue;
    }
    if (Is(name, "img")) {
      // Outside extended mode an img element, with anything inside it, is ignored.
      if (extended()) Image(w, AttributeOf(*e, "src"));
      continue;
    }
    if (Is(name, "b"))
      w.font |= 0x04;
    else if (Is(name, "i"))
      w.font |= 0x01;
    else if (Is(name, "u"))
      w.font |= 0x02;
    else if (Is(name, "c") && e->Attribute("color"))
      w.color = ParseColor(AttributeOf(*e, "color"));
    else if (Is(name, "s") && !extended())
      w.font =
          static_cast<uint16_t>(w.font | ((ParseHexCode(AttributeOf(*e, "size")) & 0xFF) << 8));
    else if (Is(name, "g") && !extended()) {
      const std::string_view align = AttributeOf(*e, "align");
      // Example: a sized height of 24 over a plain 12 raises runs by 6 for "c" and by 12 for "b";
      // other align values leave the raise as it was.
      const int sized = std::abs(FontForCode(w.font, dpiAware()).height);
      const int plain = std::abs(FontForCode(w.font & 0xFF, dpiAware()).height);
      if (align == "c")
        w.raise = (sized - plain) / 2;
      else if (align == "b")
        w.raise = sized - plain;
    }
    // Elements not named above still have their children laid out in the current format.
    WalkNode(w, *e, depth + 1);
    // The element's format ends with it; the pen stays where it got to.
    w.font = saved.font;
    w.color = saved.color;
    w.raise = saved.raise;
  }
}

std::vector<CVuxRichText::Run> CVuxRichText::LayOut(platform::TextMeasurer& measurer) {
  std::vector<Run> runs;
  links_.clear();
  // Any call, with any measurer, refreshes the links' hit rectangles.
  linksKnown_ = true;
  const VuxStyle& s = style();
  Rect area = rect_.Deflate(s.xMargin, s.yMargin);
  const uint32_t mode = TextMode();
  // The YaHei face sits low in its cell: the area moves up by an amount that
  // grows with the default font.
  if (autoAdjustYaHei_ && FaceIsYaHei()) {
    // Example: base 12 and a default font of 16 give c 4 and a shift of -15; a bottom-aligned area
    // moves up 15 and keeps at least 12 + 12 + 4 = 28 of height, and a vertically centred area
    // does not move.
    const int base = DpiScale(std::abs(FontForCode(0, false).height), dpiAware());
    const int c = std::abs(FontForCode(defaultFont_, dpiAware()).height) - base;
    const int shift = -3 * c - 3;
    if (mode & platform::kDtBottom) {
      area.top += shift, area.bottom += shift;
      area.bottom = std::max(area.bottom, area.top + base + 3 * c + 4);
    } else if (!(mode & platform::kDtVCenter)) {
      area.top += shift, area.bottom += shift;
    }
  }
  // No content or no width: no runs, and links_ stays empty but counts as known.
  if (!content_ || !content_->RootElement() || area.width() <= 0) return runs;
  Walk w;
  w.measurer = &measurer;
  w.left = area.left, w.right = rect_.right - s.xMargin, w.bottom = area.bottom;
  // Line spacing is DPI-scaled only in extended mode; at least 1, so each new line moves down.
  w.lineHeight = std::max(1, extended() ? DpiScale(s.linespacing, dpiAware()) : s.linespacing);
  w.spacing = s.spacing;
  w.x = area.left, w.y = area.top;
  w.font = defaultFont_;
  w.color = TextColor().value_or(0);
  if (mode & platform::kDtCenter) {
    // A measuring walk finds where the content ends; the start moves right
    // by half the room left after it.
    Walk measure = w;
    WalkNode(measure, *content_->RootElement(), 0);
    // Centring applies only when the content ends on its first line: ending at 120 with a right
    // edge of 200 moves the start right by 40.
    if (measure.y == area.top && measure.x < w.right) w.x += (w.right - measure.x) / 2;
  }
  w.runs = &runs;
  // An area whose top is already at or below its bottom lays out nothing.
  if (w.y < w.bottom) WalkNode(w, *content_->RootElement(), 0);
  return runs;
}

void CVuxRichText::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  const std::vector<Run> runs = LayOut(canvas);
  const VuxStyle& s = style();
  canvas.Save();
  // The clip is the margin area before any YaHei shift.
  canvas.ClipRect(rect_.Deflate(s.xMargin, s.yMargin));
  const uint8_t alpha = EffectiveOpacity();
  for (const Run& run : runs) {
    if (run.image) {
      canvas.DrawImage(*run.image, Rect{0, 0, run.image->width, run.image->height}, run.rect,
                       alpha);
      continue;
    }
    platform::TextStyle ts;
    ts.format = kRunFormat;
    // The run's own alpha is replaced by the control's opacity; translucent text goes through
    // GDI+.
    ts.color = (run.color & 0x00FFFFFF) | (uint32_t{alpha} << 24);
    ts.gdiplus = alpha < 255;
    canvas.DrawText(run.text, run.rect, run.font, ts);
  }
  // The links over the text, each in its colour and the link style's font.
  for (size_t i = 0; i < links_.size(); ++i) {
    const Link& link = links_[i];
    const bool hovered = static_cast<int>(i) == hovered_;
    ColorRef color = TextColor().value_or(0);
    // Disabled uses the link class's disabled colour; hovered tries the link's hover colour, the
    // class's hover colour, the link's colour, then the text colour; otherwise the link's colour,
    // the class colour, then the text colour.
    if (IsDisabled())
      color = linkDisabledColor_;
    else if (hovered)
      color = link.hoverColor.value_or(linkHoverColor_.value_or(link.color.value_or(color)));
    else
      color = link.color.value_or(linkColor_.value_or(color));
    platform::TextStyle ts;
    ts.format = kRunFormat;
    ts.color = ToArgb(color, alpha);
    ts.gdiplus = alpha < 255;
    canvas.DrawText(link.text, link.rect, LinkFont(hovered), ts);
  }
  canvas.Restore();
}

void CVuxRichText::RepaintLink(int index) {
  // -1 and indices past the current links are ignored; only the link's rectangle is repainted.
  if (index >= 0 && index < static_cast<int>(links_.size()) && container())
    container()->RequestRepaint(links_[index].rect);
}

bool CVuxRichText::HandCursorAt(Point p) const {
  // forcecursor shows the hand over the whole control, links or not.
  if (forceCursor_) return true;
  return std::any_of(links_.begin(), links_.end(),
                     [&](const Link& l) { return l.rect.Contains(p); });
}

void CVuxRichText::HandleMouse(uint32_t message, Point p) {
  if (!linksKnown_ && container()) LayOut(container()->Measurer());
  int at = -1;
  // Where links overlap, the last one in layout order wins.
  for (size_t i = 0; i < links_.size(); ++i)
    if (links_[i].rect.Contains(p)) at = static_cast<int>(i);
  switch (message) {
    case platform::kWmMouseMove:
      // Only a change of hovered link repaints, old link first, then new.
      if (at == hovered_) return;
      RepaintLink(hovered_);
      hovered_ = at;
      RepaintLink(hovered_);
      return;
    case platform::kWmMouseLeave:
      RepaintLink(hovered_);
      hovered_ = pressed_ = -1;
      return;
    case platform::kWmLButtonDown:
      // A press counts only on the link already hovered.
      pressed_ = at >= 0 && at == hovered_ ? at : -1;
      return;
    case platform::kWmLButtonUp:
      // Released on the link it was pressed on: the window that holds the
      // host hears of it with the link's id (a top-level host, itself).
      if (pressed_ >= 0 && pressed_ == at && container())
        container()->NotifyHostParent(kVuxnClickCode, links_[pressed_].id, tag());
      // Any release ends the press, on a link or not.
      pressed_ = -1;
      return;
    default:
      return;
  }
}

}  // namespace uifw
