/*
 * Implements the base control and its container. Each control takes a handle from a shared
 * registry when it is built and gives it up when destroyed, so hosts can look controls up by
 * handle. Loading runs text, then every attribute through ApplyAttribute, then `show`, then the
 * size attributes, then AfterLoad; a dialog then creates and loads its child elements. Layout
 * flows from a dialog's LayoutChildren, which finds each child's origin inside ChildArea, to
 * Place, which sizes the rect. Painting and hit testing walk the same child list, painting first
 * to last and hit testing last to first.
 */
#include "uifw/control.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/text.h"
#include "platform/threads.h"
#include "uifw/controls.h"
#include "uifw/log.h"
#include "uifw/pools.h"
#include "uifw/values.h"

namespace uifw {
namespace {

// The handle registry: hosts remember controls by handle and look them up on
// every use, so a control destroyed meanwhile is simply not found.
struct Registry {
  // Guards `next` and `controls`; the constructor, the destructor and FindControlByHandle each
  // take it.
  platform::Mutex lock;
  // Handles start at 1, and each construction takes the next number.
  uint32_t next = 1;
  std::unordered_map<uint32_t, CVuxWindow*> controls;
};
Registry& TheRegistry() {
  // Allocated once and never freed, so controls destroyed during static teardown still find it.
  static Registry* registry = new Registry;
  return *registry;
}

bool Is(std::string_view a, const char* b) { return a == b; }

// Gives "left,top,right,bottom" for Describe.
std::string RectText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions

Position ParsePosition(std::string_view text) {
  // Splits on every comma and keeps empty pieces, so "10,,5,5" still counts as four parts.
  Position pos;
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Only two or four parts count; anything else, including empty text, returns the default
  // position unchanged.
  if (text.empty() || (parts.size() != 2 && parts.size() != 4)) return pos;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view p = parts[i];
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    PosItem item;
    // Prefixes are read in the fixed order '|', '-', 'w', 'h', so "-|5" is not centred.
    if (!p.empty() && p.front() == '|') item.centred = true, p.remove_prefix(1);
    if (!p.empty() && p.front() == '-') item.fromFar = true, p.remove_prefix(1);
    bool plusFirst = false;
    // 'w' adds the first item's value only on the third item: "10,0,w30,20" gives a right of 30 +
    // 10 = 40. On any other item the prefix is consumed and ignored, and 'h' works the same way
    // with the fourth item.
    if (!p.empty() && p.front() == 'w') plusFirst = i == 2, p.remove_prefix(1);
    bool plusSecond = false;
    if (!p.empty() && p.front() == 'h') plusSecond = i == 3, p.remove_prefix(1);
    int64_t v = LeadingInt(p);
    if (plusFirst) v += pos.items[0].value;
    if (plusSecond) v += pos.items[1].value;
    item.value = ClampCoordinate(v);
    pos.items[i] = item;
  }
  // The count is set only after a successful parse.
  pos.count = static_cast<int>(parts.size());
  return pos;
}

// Centred items count from the middle, far items from the end, others from the start. With start 0
// and extent 200, "-10" gives 190 and "|-10" gives 90. The sum is computed in 64 bits before
// clamping.
int32_t EvaluatePosItem(const PosItem& item, int32_t start, int32_t extent) {
  int64_t v;
  if (item.centred)
    v = int64_t{start} + extent / 2 + (item.fromFar ? -int64_t{item.value} : item.value);
  else if (item.fromFar)
    v = int64_t{start} + extent - item.value;
  else
    v = int64_t{start} + item.value;
  return ClampCoordinate(v);
}

// Replaces each "%strN%" with FindString(N), so "a%str12%b" becomes "a", then string 12, then "b".
std::u16string ResolveStringMarkers(std::u16string_view text) {
  std::u16string out;
  size_t at = 0;
  while (true) {
    const size_t marker = text.find(u"%str", at);
    if (marker == std::u16string_view::npos) break;
    size_t i = marker + 4;
    int64_t n = 0;
    const size_t digits = i;
    // Stops reading digits once n reaches 100000000, which bounds the number.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n < 100000000)
      n = n * 10 + (text[i++] - u'0');
    // A marker with no digits, a zero, or no closing '%' ends the scan, and the rest of the text,
    // later markers included, is copied as it is.
    if (i == digits || n == 0 || i >= text.size() || text[i] != u'%') break;
    out.append(text.substr(at, marker - at));
    out += FindString(static_cast<int>(n));
    at = i + 1;
  }
  out.append(text.substr(at));
  return out;
}

// ---------------------------------------------------------------------------
// CVuxWindow

CVuxWindow::CVuxWindow(std::string tag) : tag_(std::move(tag)) {
  Registry& r = TheRegistry();
  std::lock_guard<platform::Mutex> hold(r.lock);
  handle_ = r.next++;
  r.controls[handle_] = this;
}

CVuxWindow::~CVuxWindow() {
  Registry& r = TheRegistry();
  std::lock_guard<platform::Mutex> hold(r.lock);
  // Once unregistered, the handle no longer resolves, so FindControlByHandle returns nullptr for
  // it.
  r.controls.erase(handle_);
}

CVuxWindow* FindControlByHandle(uint32_t handle) {
  Registry& r = TheRegistry();
  std::lock_guard<platform::Mutex> hold(r.lock);
  const auto it = r.controls.find(handle);
  return it == r.controls.end() ? nullptr : it->second;
}

const VuxStyle& CVuxWindow::style() const { return FindStyle(class_); }

void CVuxWindow::AttachHost(IContainer* container) { container_ = container; }

void CVuxWindow::SetParent(CVuxDialog* parent) {
  parent_ = parent;
  // A child takes the parent's dpiAware when it is attached, before LoadChildren loads its
  // attributes, so DPI scaling of `pos` and sizes follows the parent.
  if (parent) dpiAware_ = parent->dpiAware();
}

// Attributes are applied with loading set to true, so none of them repaints or relays out. A
// negative result from ApplyAttribute marks a name as unknown, and it is reported only when a host
// is attached.
bool CVuxWindow::LoadFromXml(const tinyxml2::XMLElement& element) {
  if (const char* t = element.GetText()) text_ = ResolveStringMarkers(cf::text::FromUtf8(t));
  for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    if (ApplyAttribute(a->Name(), a->Value(), true) < 0 && container_)
      container_->ReportUnknown("attribute \"" + std::string(a->Name()) + "\" on <" + tag_ + ">");
  }
  // ApplyAttribute ignores `show` while loading, so it is applied here once: "0" hides the
  // control, and any other number shows it.
  if (const char* show = element.Attribute("show"))
    ChangeState(LeadingInt(show) == 0 ? kStateHidden : 0, LeadingInt(show) == 0 ? 0 : kStateHidden);
  ApplySizeAttributes(element);
  AfterLoad();
  return true;
}

void CVuxWindow::ApplySizeAttributes(const tinyxml2::XMLElement& element) {
  // An explicit two- or four-value position overrides width, height and float.
  if (pos_.count == 2 || pos_.count == 4) return;
  auto mode = [&](const char* name, int32_t& fixed) {
    const char* v = element.Attribute(name);
    // An absent value sizes to content and "full" fills the area. A positive number is fixed,
    // capped at 32767 before DPI scaling. Zero, negative or non-numeric values size to content.
    if (!v) return SizeMode::kContent;
    if (std::strcmp(v, "full") == 0) return SizeMode::kFill;
    const int32_t n = LeadingInt(v);
    if (n > 0) {
      fixed = DpiScale(std::min<int32_t>(n, 32767), dpiAware_);
      return SizeMode::kFixed;
    }
    return SizeMode::kContent;
  };
  widthMode_ = mode("width", fixedWidth_);
  heightMode_ = mode("height", fixedHeight_);
  if (const char* f = element.Attribute("float")) float_ = LeadingInt(f) != 0;
}

// Returns 1 for a handled name and -1 for an unknown one. Subclasses try their own names first and
// then fall back here.
int CVuxWindow::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  if (Is(name, "id")) {
    id_ = LeadingInt(value);
  } else if (Is(name, "class")) {
    class_ = std::string(value);
    // Dropping the cached text mode makes TextMode read the new class's style.
    textModeCache_.reset();
  } else if (Is(name, "pos")) {
    pos_ = ParsePosition(value);
    // Every item is DPI-scaled, including items past `count`.
    for (auto& item : pos_.items) item.value = DpiScale(item.value, dpiAware_);
    if (pos_.count == 2 || pos_.count == 4) {
      widthMode_ = heightMode_ = SizeMode::kContent;
      float_ = false;
    }
    // At run time a new position relays out at once; RepaintSelf inside Relayout covers the old
    // and new rects.
    if (!loading) Relayout();
  } else if (Is(name, "show")) {
    // While loading, `show` is left to LoadFromXml.
    if (!loading) {
      RepaintSelf();
      ChangeState(LeadingInt(value) == 0 ? kStateHidden : 0,
                  LeadingInt(value) == 0 ? 0 : kStateHidden);
    }
  } else if (Is(name, "width") || Is(name, "height") || Is(name, "float")) {
    // Read after the other attributes (size attributes).
  } else if (Is(name, "crbg")) {
    crbg_ = ParseColor(value);
  } else if (Is(name, "crtext")) {
    crtext_ = ParseColor(value);
  } else if (Is(name, "font")) {
    font_ = ParseFontCode(value);
  } else if (Is(name, "alphatxt")) {
    textAlpha_ = std::clamp(LeadingInt(value), 0, 255);
  } else if (Is(name, "href")) {
    href_ = cf::text::FromUtf8(value);
  } else if (Is(name, "tip")) {
    tip_ = cf::text::FromUtf8(value);
  } else if (Is(name, "valign")) {
    // An unrecognised word leaves the previous alignment unchanged; the same holds for `align`.
    if (value == "top")
      valign_ = 0;
    else if (value == "middle")
      valign_ = 0x1000;
    else if (value == "bottom")
      valign_ = 0x2000;
  } else if (Is(name, "align")) {
    if (value == "left")
      align_ = 0;
    else if (value == "center")
      align_ = 0x4000;
    else if (value == "right")
      align_ = 0x8000;
  } else if (Is(name, "transparent")) {
    transparent_ = LeadingInt(value) != 0;
  } else if (Is(name, "headacceptlbtndownmsg")) {
    headAcceptLButtonDown_ = LeadingInt(value);
  } else if (Is(name, "userdata")) {
    userdata_ = LeadingInt(value);
  } else if (Is(name, "notify")) {
    notify_ = LeadingInt(value);
  } else if (Is(name, "forceupdatestyle")) {
    forceUpdateStyle_ = LeadingInt(value) != 0;
  } else if (Is(name, "autofixtextrect")) {
    autoFixTextRect_ = LeadingInt(value);
  } else if (Is(name, "border")) {
    border_ = LeadingInt(value) != 0;
  } else if (Is(name, "correctdrawbg")) {
    correctDrawBg_ = LeadingInt(value) != 0;
  } else {
    return -1;
  }
  // Other run-time changes repaint here; `pos` and `show` have already repainted in their own
  // branches.
  if (!loading && !Is(name, "pos") && !Is(name, "show")) RepaintSelf();
  return 1;
}

// Repaints the old rect first and the new one after. It relays out only when the size may depend
// on the text: no four-value position and some dimension sized to content.
void CVuxWindow::SetText(std::u16string text) {
  RepaintSelf();
  text_ = std::move(text);
  if (pos_.count != 4 && (widthMode_ == SizeMode::kContent || heightMode_ == SizeMode::kContent))
    Relayout();
  RepaintSelf();
}

// Adds first and then removes, so a bit named in both ends up cleared. Returns the state before
// the change.
uint32_t CVuxWindow::ChangeState(uint32_t add, uint32_t remove) {
  const uint32_t previous = state_;
  state_ = (state_ | add) & ~remove;
  return previous;
}

// A control is hidden if it or any ancestor carries the hidden bit.
bool CVuxWindow::IsShown() const {
  for (const CVuxWindow* c = this; c; c = c->parent_)
    if (c->state_ & kStateHidden) return false;
  return true;
}

bool CVuxWindow::IsDisabled() const {
  for (const CVuxWindow* c = this; c; c = c->parent_)
    if (c->state_ & kStateDisabled) return true;
  return false;
}

void CVuxWindow::RepaintSelf() {
  // Does nothing without a host or with an empty rect.
  if (container_ && !rect_.empty()) container_->RequestRepaint(rect_);
}

// ---------------------------------------------------------------------------
// Layout

void CVuxWindow::Place(Point origin, int32_t areaWidth, int32_t areaHeight) {
  // Kept so that Relayout on a control without a parent can repeat this placement.
  origin_ = origin;
  areaWidth_ = areaWidth;
  areaHeight_ = areaHeight;
  Size size;
  // The origin already holds the left and top, so here only the size is taken, with items
  // evaluated from 0. With width 200, "10,0,-10,50" gives x1 = 10 and x2 = 190, so the width is
  // 180; a negative width becomes 0.
  if (pos_.count == 4) {
    const int32_t x1 = EvaluatePosItem(pos_.items[0], 0, areaWidth);
    const int32_t x2 = EvaluatePosItem(pos_.items[2], 0, areaWidth);
    const int32_t y1 = EvaluatePosItem(pos_.items[1], 0, areaHeight);
    const int32_t y2 = EvaluatePosItem(pos_.items[3], 0, areaHeight);
    size = {std::max(0, x2 - x1), std::max(0, y2 - y1)};
  } else if (widthMode_ == SizeMode::kContent || heightMode_ == SizeMode::kContent) {
    size = ContentSize(areaWidth, areaHeight);
  }
  Rect r{origin.x, origin.y, ClampCoordinate(int64_t{origin.x} + size.width),
         ClampCoordinate(int64_t{origin.y} + size.height)};
  if (pos_.count != 2 && pos_.count != 4) {
    if (widthMode_ == SizeMode::kFill)
      r.right = std::max(origin.x, ClampCoordinate(int64_t{origin.x} + areaWidth));
    else if (widthMode_ == SizeMode::kFixed)
      r.right = ClampCoordinate(int64_t{origin.x} + fixedWidth_);
    if (heightMode_ == SizeMode::kFill)
      r.bottom = std::max(origin.y, ClampCoordinate(int64_t{origin.y} + areaHeight));
    else if (heightMode_ == SizeMode::kFixed)
      r.bottom = ClampCoordinate(int64_t{origin.y} + fixedHeight_);
  }
  const bool changed = !(r == rect_);
  rect_ = r;
  // Dialogs get OnRectChanged even when their rect is unchanged, so their children are placed
  // again.
  if (changed || HasChildren()) OnRectChanged();
}

void CVuxWindow::Relayout() {
  RepaintSelf();
  // Finds the origin against the parent's ChildArea, just as LayoutChildren does.
  if (parent_) {
    const Rect area = parent_->ChildArea();
    Point origin{area.left, area.top};
    if (pos_.count == 2 || pos_.count == 4) {
      origin.x = EvaluatePosItem(pos_.items[0], area.left, area.width());
      origin.y = EvaluatePosItem(pos_.items[1], area.top, area.height());
    }
    Place(origin, area.width(), area.height());
  } else {
    Place(origin_, areaWidth_, areaHeight_);
  }
  RepaintSelf();
}

Size CVuxWindow::MeasureOwnText(int32_t areaWidth, int32_t /*areaHeight*/) {
  const VuxStyle& s = style();
  const int mx = s.xMargin, my = s.yMargin;
  // Without text or a host, the size is just the margins, with negative margins counted as 0.
  if (text_.empty() || !container_) return {2 * std::max(0, mx), 2 * std::max(0, my)};
  // Alignment bits are stripped and the calc-rect flag is added, so the measurer returns the
  // text's natural size.
  uint32_t format = TextMode() & ~(platform::kDtCenter | platform::kDtRight | platform::kDtVCenter |
                                   platform::kDtBottom);
  format |= platform::kDtCalcRect;
  // The font as measured: own, else the class's, else the nearest ancestor's.
  uint16_t code = font_ ? font_ : s.font;
  for (const CVuxWindow* a = parent_; !code && a; a = a->parent_)
    code = a->font_ ? a->font_ : a->style().font;
  const platform::FontSpec& font = FontForCode(code, dpiAware_);
  // Text wraps at the area width minus both margins, never below 0.
  const Size t = container_->Measurer().MeasureText(text_, std::max(0, areaWidth - 2 * mx), font,
                                                    format, s.gdipluscalctxt);
  return {t.width + 2 * mx, t.height + 2 * my};
}

Size CVuxWindow::ContentSize(int32_t areaWidth, int32_t areaHeight) {
  return MeasureOwnText(areaWidth, areaHeight);
}

// ---------------------------------------------------------------------------
// Style resolution

std::optional<ColorRef> CVuxWindow::TextColor() const {
  const VuxStyle& s = style();
  // Disabled wins over every other colour, even when the style has no disabled colour.
  if (IsDisabled()) return s.crdisabled;
  if ((state_ & kStatePressed) && s.crpush) return s.crpush;
  if ((state_ & kStateHovered) && s.crhover) return s.crhover;
  if (crtext_) return crtext_;
  return s.crtext;
}

std::optional<ColorRef> CVuxWindow::BackgroundColor() const {
  const VuxStyle& s = style();
  // The style's push and hover backgrounds override even the control's own `crbg`.
  std::optional<ColorRef> c = crbg_ ? crbg_ : s.crbg;
  if ((state_ & kStatePressed) && s.crbgpush) return s.crbgpush;
  if ((state_ & kStateHovered) && s.crbghover) return s.crbghover;
  return c;
}

uint16_t CVuxWindow::FontCode() const {
  const VuxStyle& s = style();
  if ((state_ & kStatePressed) && s.pushfont) return s.pushfont;
  if ((state_ & kStateHovered) && s.hoverfont) return s.hoverfont;
  if (font_) return font_;
  return s.font;
}

const platform::FontSpec& CVuxWindow::Font() const { return FontForCode(FontCode(), dpiAware_); }

uint32_t CVuxWindow::TextMode() const {
  // Cached after the first read unless `forceupdatestyle` is set, which rereads the style every
  // time.
  if (forceUpdateStyle_ || !textModeCache_) textModeCache_ = style().textmode;
  return *textModeCache_;
}

// A negative value means the control has no `alphatxt` of its own, so the style's value is used.
int CVuxWindow::TextAlpha() const { return textAlpha_ >= 0 ? textAlpha_ : style().alphatxt; }

bool CVuxWindow::RepaintsOnStateChange() {
  const VuxStyle& s = style();
  // Repaint on hover or press only when the style has state-dependent colours or fonts, or a skin
  // that does not ignore state.
  if (s.crbghover || s.crhover || s.crpush || s.hoverfont || s.pushfont) return true;
  if (auto skin = ClassSkin()) return !skin->IgnoresState();
  return false;
}

std::shared_ptr<CVuxSkinBase> CVuxWindow::ClassSkin() const {
  const VuxStyle& s = style();
  if (s.skin.empty()) return nullptr;
  return FindSkin(s.skin);
}

// ---------------------------------------------------------------------------
// Painting

void CVuxWindow::PaintRegion(platform::Canvas& canvas, const Rect& region) {
  // A paint hook that reports handling replaces Paint entirely.
  if (!IsShown() || rect_.Intersect(region).empty()) return;
  if (RunPaintHook(canvas)) return;
  Paint(canvas);
}

void CVuxWindow::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  PaintText(canvas);
}

void CVuxWindow::PaintBackground(platform::Canvas& canvas) {
  if (border_) canvas.FrameRect(rect_, 0xFF000000);
  // Own and inherited opacity multiply: 128 × 128 / 255 gives 64.
  const uint8_t opacity = static_cast<uint8_t>(opacity_ * inheritedOpacity_ / 255);
  if (auto skin = ClassSkin()) {
    // The skin gets the raw state bits unless `correctdrawbg` maps them to 0 (normal), 1 (hover),
    // 2 (pressed) or 3 (disabled).
    int index = static_cast<int>(state_);
    if (correctDrawBg_) {
      index = IsDisabled() ? 3 : (state_ & kStatePressed) ? 2 : (state_ & kStateHovered) ? 1 : 0;
    }
    skin->DrawEx(canvas, rect_, index, dpiAware_, opacity);
    return;
  }
  if (const auto bg = BackgroundColor()) {
    const VuxStyle& s = style();
    // An animating ancestor fades the background too.
    const uint8_t alpha = s.bggdiplus
                              ? static_cast<uint8_t>(opacity * std::clamp(s.alphabg, 0, 255) / 255)
                              : inheritedOpacity_;
    canvas.FillRect(rect_, ToArgb(*bg, alpha));
  }
}

Rect CVuxWindow::TextRect() const {
  const VuxStyle& s = style();
  return rect_.Deflate(s.xMargin, s.yMargin);
}

void CVuxWindow::PaintText(platform::Canvas& canvas) {
  if (text_.empty()) return;
  const VuxStyle& s = style();
  Rect r = TextRect();
  // The 0x10000 bit is cleared from both the format word and the extended format word before
  // drawing.
  const uint32_t mode = TextMode() & ~0x10000u;
  const platform::FontSpec& font = Font();
  // The YaHei correction: that face sits low in its cell, so text is moved up
  // by an amount that grows with the font.
  if (FaceIsYaHei() && s.yhresizedisable != 1) {
    const int base = std::abs(FontForCode(0, false).height);
    const int scaledBase = DpiScale(base, dpiAware_);
    const int c = -scaledBase - font.height;
    const int top = r.top;
    if (mode & platform::kDtBottom) {
      r.top -= 2 * c + 2;
      r.bottom -= 2 * c + 2;
      // Gives the moved rect at least base + 3c + 4 of height, and keeps its bottom no higher than
      // top + base + c + 3 of the unmoved rect.
      if (autoFixTextRect_) {
        if (r.height() < base + 3 * c + 4) r.bottom = r.top + base + 3 * c + 4;
        if (r.bottom - base - c - 3 < top) r.bottom = top + base + c + 3;
      }
    } else if (!(mode & platform::kDtVCenter)) {
      r.top -= 3 * c + 3;
      r.bottom -= 3 * c + 3;
    }
  }
  const int opacity = opacity_ * inheritedOpacity_ / 255;
  platform::TextStyle ts;
  ts.format = mode;
  ts.formatEx = s.textmodeex & ~0x10000u;
  ts.renderingHint = s.gditxtrndhit;
  // Any fade forces the alpha-capable path, so the text's alpha can carry the opacity.
  ts.gdiplus = s.gdiplus || opacity < 255;
  const ColorRef color = TextColor().value_or(0);
  int alpha = 255;
  if (ts.gdiplus) {
    alpha = TextAlpha();
    // Alpha is capped at 254 on this path, then scaled by opacity: an `alphatxt` of 255 at opacity
    // 128 gives 254 × 128 / 255 = 127.
    if (alpha >= 255) alpha = 254;
    alpha = alpha * opacity / 255;
  }
  ts.color = ToArgb(color, static_cast<uint8_t>(std::clamp(alpha, 0, 255)));
  // Shadows are drawn only on the path without alpha.
  ts.shadow = s.shadow && !ts.gdiplus;
  ts.shadowColor = ToArgb(s.crshadow);
  canvas.DrawText(text_, r, font, ts);
}

// ---------------------------------------------------------------------------
// Hit testing and description

CVuxWindow* CVuxWindow::ControlAtPoint(Point p) {
  // Tests only the control's own hidden bit, not its ancestors'.
  if ((state_ & kStateHidden) || transparent_) return nullptr;
  return rect_.Contains(p) ? this : nullptr;
}

std::string CVuxWindow::Describe() const {
  std::string line = tag_;
  if (id_) line += " id=" + std::to_string(id_);
  line += " rect=" + RectText(rect_);
  if (state_ & kStateHidden) line += " hidden";
  if (state_ & kStateDisabled) line += " disabled";
  if (!class_.empty()) line += " class=" + class_;
  if (!text_.empty()) line += " text=\"" + cf::text::ToUtf8(text_) + "\"";
  return line;
}

// Indents two spaces per level and recurses into every dialog.
std::string DumpTree(const CVuxWindow& root, int indent) {
  std::string out(static_cast<size_t>(indent) * 2, ' ');
  out += root.Describe() + "\n";
  if (const auto* dlg = dynamic_cast<const CVuxDialog*>(&root)) {
    for (const auto& child : dlg->children()) out += DumpTree(*child, indent + 1);
  }
  return out;
}

// ---------------------------------------------------------------------------
// CVuxDialog

CVuxDialog::CVuxDialog(std::string tag) : CVuxWindow(std::move(tag)) {}
CVuxDialog::~CVuxDialog() = default;

int CVuxDialog::depth() const {
  int d = 0;
  for (const CVuxWindow* p = parent(); p; p = p->parent()) ++d;
  return d;
}

int CVuxDialog::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "onlydrawchild") {
    onlyDrawChild_ = LeadingInt(value) != 0;
    return 1;
  }
  return CVuxWindow::ApplyAttribute(name, value, loading);
}

bool CVuxDialog::LoadFromXml(const tinyxml2::XMLElement& element) {
  CVuxWindow::LoadFromXml(element);
  // Children load after the dialog's own attributes.
  if (const tinyxml2::XMLElement* first = element.FirstChildElement()) LoadChildren(*first);
  return true;
}

bool CVuxDialog::LoadChildren(const tinyxml2::XMLElement& first) {
  // Past the depth limit the children are skipped, a line is logged and the host is told; the
  // dialog itself stays.
  if (depth() >= kMaxControlDepth) {
    LogLine("layout nested deeper than %d levels below <%s>; its children are skipped",
            kMaxControlDepth, tag().c_str());
    if (container()) container()->ReportUnknown("nesting deeper than the limit");
    return false;
  }
  for (const tinyxml2::XMLElement* e = &first; e; e = e->NextSiblingElement()) {
    const std::string_view name = e->Name();
    // Factories are tried in order: the container's own, then the creator, then `tab` inside
    // `tabctrl`. An unknown element is reported and skipped, and its siblings still load.
    std::unique_ptr<CVuxWindow> child = CreateContainerOwnControl(name);
    if (!child && creator_) child = creator_->CreateControl(name);
    if (!child && name == "tab" && tag() == "tabctrl") child = CreateTab();
    if (!child) {
      if (container()) container()->ReportUnknown("element <" + std::string(name) + ">");
      continue;
    }
    // Parent and host are set before loading, so attributes see the inherited dpiAware and can
    // report to the host. Nested dialogs also get the creator.
    child->SetParent(this);
    child->AttachHost(container());
    if (auto* dlg = dynamic_cast<CVuxDialog*>(child.get())) dlg->SetCreator(creator_);
    child->LoadFromXml(*e);
    children_.push_back(std::move(child));
  }
  return true;
}

// Neither loads nor lays out the child; callers place it themselves.
void CVuxDialog::AddChild(std::unique_ptr<CVuxWindow> child) {
  child->SetParent(this);
  child->AttachHost(container());
  children_.push_back(std::move(child));
}

// Searches only direct children and erases the first match, which destroys it.
bool CVuxDialog::DetachChildById(int32_t id) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if ((*it)->id() == id) {
      children_.erase(it);
      return true;
    }
  }
  return false;
}

// Checks all direct children before descending into each dialog in turn, so a shallower match
// wins.
CVuxWindow* CVuxDialog::FindById(int32_t id) {
  for (const auto& c : children_)
    if (c->id() == id) return c.get();
  for (const auto& c : children_) {
    if (auto* dlg = dynamic_cast<CVuxDialog*>(c.get()))
      if (CVuxWindow* found = dlg->FindById(id)) return found;
  }
  return nullptr;
}

Rect CVuxDialog::ChildArea() const {
  const VuxStyle& s = style();
  return rect().Deflate(s.xMargin, s.yMargin);
}

// order[i] is the old index that lands at position i: {2, 0, 1} moves the third child to the
// front.
void CVuxDialog::PermuteChildren(const std::vector<int>& order) {
  std::vector<std::unique_ptr<CVuxWindow>> moved(children_.size());
  for (size_t i = 0; i < order.size(); ++i) moved[i] = std::move(children_[order[i]]);
  children_ = std::move(moved);
}

void CVuxDialog::LayoutChildren() {
  const Rect area = ChildArea();
  for (const auto& c : children_) {
    const Position& p = c->position();
    Point origin{area.left, area.top};
    if (p.count == 2 || p.count == 4) {
      origin.x = EvaluatePosItem(p.items[0], area.left, area.width());
      origin.y = EvaluatePosItem(p.items[1], area.top, area.height());
    }
    c->Place(origin, area.width(), area.height());
  }
}

// With no children the result is a default Rect.
Rect CVuxDialog::ChildrenBounds() const {
  Rect bounds;
  bool any = false;
  for (const auto& c : children_) {
    const Rect& r = c->rect();
    if (!any) {
      bounds = r;
      any = true;
    } else {
      bounds = Rect{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                    std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    }
  }
  return bounds;
}

void CVuxDialog::PaintRegion(platform::Canvas& canvas, const Rect& region) {
  if (!IsShown() || rect().Intersect(region).empty()) return;
  // The hook replaces only the dialog's own painting; children still paint, in order, so later
  // ones draw over earlier ones.
  if (!RunPaintHook(canvas)) Paint(canvas);
  for (const auto& c : children_) c->PaintRegion(canvas, region);
}

CVuxWindow* CVuxDialog::ControlAtPoint(Point p) {
  if ((state() & kStateHidden) || transparent() || !rect().Contains(p)) return nullptr;
  // With `onlydrawchild`, every point inside the dialog hits the dialog itself and never a child.
  if (onlyDrawChild_) return this;
  // Last to first: floating children first, then the rest.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if ((*it)->floats() != (pass == 0)) continue;
      if (CVuxWindow* hit = (*it)->ControlAtPoint(p)) return hit;
    }
  }
  // The point lies inside the dialog but hit no child.
  return this;
}

std::string CVuxDialog::Describe() const {
  std::string line = CVuxWindow::Describe();
  if (onlyDrawChild_) line += " onlydrawchild";
  return line;
}

}  // namespace uifw
