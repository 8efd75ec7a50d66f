/*
 * Implements the concrete controls and the table that builds them from layout tags. Layout loading
 * hands each attribute to a control's ApplyAttribute, which stores it and repaints only when not
 * loading; names it does not handle go to the base class. Paint then draws from the stored values,
 * and ContentSize reports a preferred size. Image buttons share one process-wide, mutex-guarded
 * table that maps group names to control handles; handles are turned back into controls with
 * FindControlByHandle outside the lock. Controls are made by looking a tag up in one catalogue
 * under a maker kind (container, creator or tab page), and a creator defers to a chained next
 * creator for tags it lacks.
 */
#include "uifw/controls.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "platform/file.h"
#include "platform/image.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "uifw/animation.h"
#include "uifw/list.h"
#include "uifw/log.h"
#include "uifw/pools.h"
#include "uifw/rich_text.h"
#include "uifw/values.h"

namespace uifw {
namespace {

// Shorthand for the opacity that the paints below pass to skins and images.
uint8_t Opacity(const CVuxWindow& c) { return c.EffectiveOpacity(); }

// Image buttons with the same group name form a radio group.
struct Groups {
  // Guards members. The group attribute and the image control destructor edit the table, and
  // GroupMembers reads it.
  platform::Mutex lock;
  // Maps a group name to control handles, and one name can map to many handles. A handle sits
  // under at most one name, because setting a group first erases that handle everywhere.
  std::multimap<std::string, uint32_t> members;
};
Groups& TheGroups() {
  // Allocated once and never deleted, so the table is not destroyed at exit and controls destroyed
  // late can still reach it.
  static Groups* groups = new Groups;
  return *groups;
}

// The handles of a group's members (looked up without the lock held).
std::vector<uint32_t> GroupMembers(const std::string& group) {
  // Returns a copy, so callers can resolve handles and change state without holding the lock.
  std::vector<uint32_t> handles;
  Groups& g = TheGroups();
  std::lock_guard<platform::Mutex> hold(g.lock);
  const auto range = g.members.equal_range(group);
  for (auto it = range.first; it != range.second; ++it) handles.push_back(it->second);
  return handles;
}

// Handles that no longer resolve to a control are skipped rather than counted.
bool GroupHasChecked(const std::string& group) {
  for (uint32_t h : GroupMembers(group)) {
    if (const CVuxWindow* c = FindControlByHandle(h); c && (c->state() & kStateChecked))
      return true;
  }
  return false;
}

// The skin's native size, with each side passed through DpiScale along with the control's
// dpi-awareness flag.
Size ScaledSkinSize(CVuxSkinBase& skin, bool dpiAware) {
  const Size s = skin.GetSkinSize();
  return {DpiScale(s.width, dpiAware), DpiScale(s.height, dpiAware)};
}

}  // namespace

// The checks run in priority order: disabled beats pressed, and pressed beats hovered. For
// example, a disabled control that is also hovered gets 3.
int ButtonIndex(const CVuxWindow& c) {
  if (c.IsDisabled()) return 3;
  if (c.state() & kStatePressed) return 2;
  if (c.state() & kStateHovered) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// img, imgbtn

void CVuxImageBtnWnd::HandleMouse(uint32_t message, Point p) {
  // Only a left-button release inside the control acts, and only for a grouped button. An
  // ungrouped image button ignores clicks here.
  if (message != platform::kWmLButtonUp || group_.empty() || !rect_.Contains(p)) return;
  // Releasing on the checked member unchecks it, so a group can end up with no member checked.
  if (state() & kStateChecked) {
    ChangeState(0, kStateChecked);
    RepaintSelf();
    return;
  }
  // Every other checked member is unchecked and repaints its own rect through its container.
  // Members whose handle no longer resolves are skipped.
  for (uint32_t h : GroupMembers(group_)) {
    CVuxWindow* member = FindControlByHandle(h);
    if (!member || member == this || !(member->state() & kStateChecked)) continue;
    member->ChangeState(0, kStateChecked);
    if (member->container()) member->container()->RequestRepaint(member->rect());
  }
  ChangeState(kStateChecked, 0);
  RepaintSelf();
}

CVuxImageWnd::~CVuxImageWnd() {
  // Ungrouped controls never entered the table, because the group attribute inserts only non-empty
  // names.
  if (group_.empty()) return;
  Groups& g = TheGroups();
  std::lock_guard<platform::Mutex> hold(g.lock);
  // Erases by handle rather than by group_ name, the same way the group attribute drops a previous
  // entry.
  for (auto it = g.members.begin(); it != g.members.end();)
    it = it->second == handle() ? g.members.erase(it) : std::next(it);
}

// Returns 1 when the name is handled here. Unknown names go to the base class, whose result is
// returned unchanged and which gets no repaint from this method.
int CVuxImageWnd::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "skin") {
    skin_ = std::string(value);
  } else if (name == "sub") {
    sub_ = LeadingInt(value);
  } else if (name == "ico") {
    ico_ = std::string(value);
  } else if (name == "ico_top") {
    icoTop_ = LeadingInt(value);
  } else if (name == "caption") {
    caption_ = ResolveStringMarkers(cf::text::FromUtf8(value));
  } else if (name == "caption_top") {
    captionTop_ = LeadingInt(value);
  } else if (name == "group") {
    // The handle leaves whatever group it was in before the new name is stored, so an empty value
    // just leaves every group.
    Groups& g = TheGroups();
    std::lock_guard<platform::Mutex> hold(g.lock);
    for (auto it = g.members.begin(); it != g.members.end();)
      it = it->second == handle() ? g.members.erase(it) : std::next(it);
    group_ = std::string(value);
    if (!group_.empty()) g.members.emplace(group_, handle());
  } else if (name == "mask") {
    mask_ = std::string(value);
  } else if (name == "cliptype") {
    clipType_ = LeadingInt(value);
  } else if (name == "clipparam") {
    clipParam_ = std::string(value);
  } else if (name == "alpha") {
    // Kept as a percentage clamped to 0..100; for example, 150 becomes 100.
    alpha_ = std::clamp(LeadingInt(value), 0, 100);
  } else {
    return CVuxWindow::ApplyAttribute(name, value, loading);
  }
  // Repaints are skipped while loading, and later changes repaint at once.
  if (!loading) RepaintSelf();
  return 1;
}

// With a known skin, the preferred size is the scaled skin size regardless of the area; otherwise
// the base size is used.
Size CVuxImageWnd::ContentSize(int32_t areaWidth, int32_t areaHeight) {
  if (auto skin = FindSkin(skin_)) return ScaledSkinSize(*skin, dpiAware());
  return CVuxWindow::ContentSize(areaWidth, areaHeight);
}

void CVuxImageWnd::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  // Draws frame sub_ of the skin over the whole rect. An unknown skin name leaves only the
  // background.
  if (auto skin = FindSkin(skin_)) skin->DrawEx(canvas, rect_, sub_, dpiAware(), Opacity(*this));
}

std::string CVuxImageWnd::Describe() const {
  std::string line = CVuxWindow::Describe();
  if (!skin_.empty()) line += " skin=" + skin_;
  // A zero sub is left out, so a plain image shows only its skin.
  if (sub_) line += " sub=" + std::to_string(sub_);
  return line;
}

int CVuxImageBtnWnd::FrameIndex() const {
  // Once any member of the group is checked, checked or pressed selects frame 2. In that case a
  // disabled state no longer maps to 3. A group with nobody checked falls back to the button
  // index.
  if (!group_.empty() && GroupHasChecked(group_)) {
    if (state() & (kStateChecked | kStatePressed)) return 2;
    return (state() & kStateHovered) ? 1 : 0;
  }
  return ButtonIndex(*this);
}

void CVuxImageBtnWnd::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  if (auto skin = FindSkin(skin_))
    skin->DrawEx(canvas, rect_, FrameIndex(), dpiAware(), Opacity(*this));
  if (auto ico = FindSkin(ico_)) {
    const Size s = ScaledSkinSize(*ico, dpiAware());
    // The icon is centred horizontally; for example, a width of 100 and an icon of 32 give x =
    // left + 34.
    const int x = rect_.left + (rect_.width() - s.width) / 2;
    // An icoTop_ above zero pins the icon that many pixels below the top; zero or a negative value
    // centres it vertically.
    const int y = icoTop_ > 0 ? rect_.top + icoTop_ : rect_.top + (rect_.height() - s.height) / 2;
    ico->DrawEx(canvas, Rect::FromSize(x, y, s.width, s.height), 0, dpiAware(), Opacity(*this));
  }
  // The mask overlays only when the button is neither checked nor hovered.
  if (!(state() & (kStateChecked | kStateHovered))) {
    if (auto mask = FindSkin(mask_)) mask->DrawEx(canvas, rect_, 0, dpiAware(), Opacity(*this));
  }
  // The caption needs the container's measurer, so a control without a container draws no caption.
  if (!caption_.empty() && container()) {
    const platform::FontSpec& font = Font();
    const Size t =
        container()->Measurer().MeasureText(caption_, 0, font, platform::kDtSingleLine, false);
    // The caption band starts captionTop_ below the top and is exactly as tall as the measured
    // text.
    Rect r{rect_.left, rect_.top + captionTop_, rect_.right, rect_.top + captionTop_ + t.height};
    // A caption wider than the control widens the band equally on both sides. For example, text 90
    // wide over width 80 grows each side by (10+1)/2 = 5.
    if (t.width > r.width()) {
      const int grow = (t.width - r.width() + 1) / 2;
      r.left -= grow;
      r.right += grow;
    }
    if (FaceIsYaHei()) {
      // c is the negated, scaled height of the code-0 font minus this font's height. For example,
      // an unscaled base of 12 and a font height of -12 give c = 0, which moves the band up 3 and
      // makes it at least 16 tall.
      const int base = std::abs(FontForCode(0, false).height);
      const int c = -DpiScale(base, dpiAware()) - font.height;
      r = r.Offset(0, -(3 * c + 3));
      if (r.height() < base + 3 * c + 4) r.bottom = r.top + base + 3 * c + 4;
    }
    platform::TextStyle ts;
    ts.format = platform::kDtSingleLine | platform::kDtCenter;
    // The text colour falls back to 0 when none is set.
    ts.color = ToArgb(TextColor().value_or(0));
    canvas.DrawText(caption_, r, font, ts);
  }
}

// ---------------------------------------------------------------------------
// dlgbtnEx2

void CVuxDlgBtnEx2::Paint(platform::Canvas& canvas) {
  // With a class skin, the control draws the skin frame chosen by the button index and then its
  // text. Without one, it paints as a plain dialog button.
  if (auto skin = ClassSkin()) {
    skin->DrawEx(canvas, rect_, ButtonIndex(*this), dpiAware(), Opacity(*this));
    PaintText(canvas);
    return;
  }
  CVuxDialogButton::Paint(canvas);
}

// ---------------------------------------------------------------------------
// progress

int CVuxProgress::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // min, max and value are stored as given; ordering and clamping happen later in Ratio. Only
  // progressex takes extendtext, which is stored, and posimg_left, which is accepted without
  // changing anything.
  if (name == "bgskin")
    bgSkin_ = std::string(value);
  else if (name == "posskin")
    posSkin_ = std::string(value);
  else if (name == "skinposx")
    skinPosX_ = LeadingInt(value);
  else if (name == "min")
    min_ = LeadingInt(value);
  else if (name == "max")
    max_ = LeadingInt(value);
  else if (name == "value")
    value_ = LeadingInt(value);
  else if (name == "showpercent")
    showPercent_ = LeadingInt(value) != 0;
  else if (name == "progressbar")
    indeterminate_ = LeadingInt(value) != 0;
  else if (tag() == "progressex" && (name == "extendtext" || name == "posimg_left"))
    extendText_ = name == "extendtext" ? std::string(value) : extendText_;
  else
    return CVuxWindow::ApplyAttribute(name, value, loading);
  if (!loading) RepaintSelf();
  return 1;
}

double CVuxProgress::Ratio() {
  // An empty range gives 0 and leaves min, max and value untouched.
  if (max_ == min_) return 0;
  // A reversed range is swapped in place, so the stored bounds change.
  if (max_ < min_) std::swap(min_, max_);
  // The clamp is stored; for example, value 250 in 0..200 becomes 200, giving a ratio of 1.0.
  value_ = std::clamp(value_, min_, max_);
  // Both differences are nonnegative after the clamp; for example, value 50 in 0..200 gives 0.25.
  return static_cast<double>(static_cast<uint64_t>(value_ - min_)) /
         static_cast<double>(static_cast<uint64_t>(max_ - min_));
}

Size CVuxProgress::ContentSize(int32_t areaWidth, int32_t areaHeight) {
  Size s = CVuxWindow::ContentSize(areaWidth, areaHeight);
  // The height follows the scaled background skin, while the width stays the base width.
  if (auto bg = FindSkin(bgSkin_)) s.height = ScaledSkinSize(*bg, dpiAware()).height;
  return s;
}

void CVuxProgress::Paint(platform::Canvas& canvas) {
  const Rect r = rect_;
  const uint8_t opacity = Opacity(*this);
  // Without a background skin, a grey frame marks the bounds.
  if (auto bg = FindSkin(bgSkin_))
    bg->DrawStretched(canvas, r, 0, opacity);
  else
    canvas.FrameRect(r, ToArgb(0x707070));
  // Ratio may rewrite min, max and value, so painting changes the stored state.
  const double ratio = Ratio();
  char percent[16];
  // The cast truncates, so a ratio of 0.999 prints as 99%.
  std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(ratio * 100));
  const std::u16string percentText = cf::text::FromAscii(percent);
  platform::TextStyle ts;
  ts.format = platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine;
  ts.color = ToArgb(TextColor().value_or(0));
  // The first pass draws the percentage over the whole control in the text colour. The pass at the
  // end redraws it, clipped to the filled part, in the background colour.
  if (showPercent_) canvas.DrawText(percentText, r, Font(), ts);
  Rect bar;
  if (!indeterminate_) {
    if (auto pos = FindSkin(posSkin_)) {
      // The horizontal inset is skinPosX_ capped at half the width, and the vertical inset centres
      // the unscaled position skin. For example, a 200x20 rect, a skin height of 8 and skinPosX_ 2
      // give insets of 2 and 6.
      const int dx = std::min(skinPosX_, r.width() / 2);
      const int dy = (r.height() - pos->GetSkinSize().height) / 2;
      bar = r.Deflate(dx, dy);
      // The filled width is the deflated width times the ratio, truncated; for example, width 196
      // at 0.25 gives 49.
      bar.right = bar.left + static_cast<int>(bar.width() * ratio);
      pos->DrawStretched(canvas, bar, 0, opacity);
    } else {
      // Without a position skin, a 2-pixel inset is filled with a solid colour.
      bar = r.Deflate(2, 2);
      bar.right = bar.left + static_cast<int>(bar.width() * ratio);
      canvas.FillRect(bar, ToArgb(0x906142));
    }
  } else {
    // A block that moves 10 pixels at each paint.
    const Rect inner = r.Deflate(2, 2);
    // The first indeterminate paint starts an empty block at the inner left edge and remembers
    // that edge.
    if (!blockStarted_) {
      block_ = Rect{inner.left, inner.top, inner.left, inner.bottom};
      blockStart_ = inner.left;
      blockStarted_ = true;
    }
    // The block first grows by 10 per paint until its right edge passes start + 30, which takes
    // four paints to reach width 40.
    if (block_.right <= blockStart_ + 30) {
      block_.right += 10;
    } else if (block_.right <= r.right) {
      block_.left += 10;
      block_.right += 10;
    } else {
      // Finally it shrinks against the right edge until it is empty, then restarts as an empty
      // block at the left, so the cycle repeats.
      block_.left += 10;
      block_.right = r.right;
      if (block_.left >= r.right) {
        block_ = Rect{inner.left, inner.top, inner.left, inner.bottom};
      }
    }
    canvas.FillRect(block_, ToArgb(0x906142));
    // The whole rect counts as the bar, so the second percentage pass covers all of it.
    bar = r;
  }
  if (showPercent_) {
    // Save and Restore bracket the clip so it does not reach later painting.
    canvas.Save();
    canvas.ClipRect(bar);
    // The inverted text falls back to white when there is no background colour.
    ts.color = ToArgb(BackgroundColor().value_or(0xFFFFFF));
    canvas.DrawText(percentText, r, Font(), ts);
    canvas.Restore();
  }
}

std::string CVuxProgress::Describe() const {
  return CVuxWindow::Describe() + " value=" + std::to_string(value_) +
         " range=" + std::to_string(min_) + ".." + std::to_string(max_);
}

// ---------------------------------------------------------------------------
// realwnd, storageimage

int CVuxRealWnd::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // The element may carry `ctrlid`; it is not read.
  if (name == "ctrlid") return 1;
  // Visibility is synced only for the show attribute and only after loading; during loading the
  // child window is left as it is.
  const int r = CVuxWindow::ApplyAttribute(name, value, loading);
  if (!loading && name == "show") SyncVisibility();
  return r;
}

// Every change of the control's rect moves the native child window after it.
void CVuxRealWnd::OnRectChanged() { PlaceWindow(); }

void CVuxRealWnd::PlaceWindow() {
  // The child is the host window's child whose id equals the control's id. Without a container or
  // host, nothing happens.
  const uintptr_t host = container() ? container()->HostWindow() : 0;
  const platform::WindowHandle child =
      host ? platform::ChildWindowById(host, static_cast<uint32_t>(id())) : 0;
  // Skips a missing child or one already in place, so an unchanged rect sends no notification.
  if (!child || platform::WindowRect(child) == rect_) return;
  platform::MoveAppWindow(child, rect_);
  // The application is told after the move, with the control's id and tag.
  container()->NotifyHost(kVuxnRealWndMovedCode, id(), tag());
  // Only a visible child is invalidated.
  if (platform::IsWindowShown(child)) platform::InvalidateWindow(child, nullptr);
}

void CVuxRealWnd::SyncVisibility() {
  const uintptr_t host = container() ? container()->HostWindow() : 0;
  const platform::WindowHandle child =
      host ? platform::ChildWindowById(host, static_cast<uint32_t>(id())) : 0;
  // IsShown supplies the control's visibility, and the child follows it.
  if (child) platform::ShowAppWindow(child, IsShown(), false);
}

int CVuxStorageImage::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // Only storageimageex takes alpha, clamped to 0..255. For other tags the name goes to the base
  // class.
  if (name == "filepath")
    filePath_ = cf::text::FromUtf8(value);
  else if (name == "subwidth")
    subWidth_ = LeadingInt(value);
  else if (name == "sub")
    sub_ = LeadingInt(value);
  else if (name == "alpha" && tag() == "storageimageex")
    alpha_ = std::clamp(LeadingInt(value), 0, 255);
  else
    return CVuxWindow::ApplyAttribute(name, value, loading);
  if (!loading) RepaintSelf();
  return 1;
}

void CVuxStorageImage::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  // The file is read and decoded at every paint. A failed read, a file over the size limit or an
  // undecodable image leaves only the background.
  if (filePath_.empty()) return;
  std::string bytes;
  if (platform::ReadWholeFile(filePath_, bytes, platform::kMaxImageFileBytes) != 0) return;
  const auto image = platform::DecodeImage(bytes);
  if (!image) return;
  Rect source{0, 0, image->width, image->height};
  // Frames are used only when subWidth_ splits the image into at least two; for example, a width
  // of 300 with subWidth 100 gives 3 frames.
  if (subWidth_ > 0 && image->width / subWidth_ >= 2) {
    const int n = image->width / subWidth_;
    // Wraps sub_ into 0..n-1 even when it is negative; for example, n = 3 and sub = -1 give ((-1 %
    // 3) + 3) % 3 = 2.
    const int frame = ((sub_ % n) + n) % n;
    source = Rect{frame * subWidth_, 0, (frame + 1) * subWidth_, image->height};
  }
  // The control's opacity is scaled by alpha_; for example, opacity 255 with alpha 128 gives 128.
  canvas.DrawImage(*image, source, rect_, static_cast<uint8_t>(Opacity(*this) * alpha_ / 255));
}

// ---------------------------------------------------------------------------
// richtext2

int CVuxRichText2Wnd::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // These attributes are accepted and ignored.
  if (name == "checkdcwinorg" || name == "checkdcvieworg" || name == "broadcaststate") return 1;
  return CVuxWindow::ApplyAttribute(name, value, loading);
}

bool CVuxRichText2Wnd::LoadFromXml(const tinyxml2::XMLElement& element) {
  // The base loader runs first. Its text is then cleared, and the content is rebuilt only from the
  // element's child elements.
  CVuxWindow::LoadFromXml(element);
  text_.clear();
  LoadObjects(element.FirstChildElement());
  // Returns true whatever the base loader reported.
  return true;
}

void CVuxRichText2Wnd::LoadObjects(const tinyxml2::XMLElement* first) {
  // Each load replaces the whole object list.
  objects_.clear();
  for (const tinyxml2::XMLElement* e = first; e; e = e->NextSiblingElement()) {
    const std::string_view name = e->Name();
    Object o;
    if (name == "text") {
      o.kind = Object::kText;
      if (const char* c = e->Attribute("class")) o.className = c;
      if (const char* t = e->Attribute("tip")) o.tip = cf::text::FromUtf8(t);
      // A text attribute takes precedence over the element's inner text.
      if (const char* t = e->Attribute("text"))
        o.text = cf::text::FromUtf8(t);
      else if (const char* t2 = e->GetText())
        o.text = cf::text::FromUtf8(t2);
      // A missing id passes an empty string to LeadingInt.
      o.id = LeadingInt(e->Attribute("id") ? e->Attribute("id") : "");
      // Only the presence of notifymsg matters, not its value.
      o.notify = e->Attribute("notifymsg") != nullptr;
    } else if (name == "offset") {
      o.kind = Object::kOffset;
      // The length passes through ClampCoordinate, and Flow also treats a negative length as 0.
      o.length = ClampCoordinate(LeadingInt(e->Attribute("length") ? e->Attribute("length") : ""));
    } else if (name == "break") {
      o.kind = Object::kBreak;
    } else {
      // Unknown elements are reported when there is a container, then skipped, so object indices
      // count only the kept elements.
      if (container()) container()->ReportUnknown("rich-text element <" + std::string(name) + ">");
      continue;
    }
    objects_.push_back(std::move(o));
  }
}

bool CVuxRichText2Wnd::SetMarkup(std::string_view markup) {
  tinyxml2::XMLDocument doc;
  // Wrapping lets the markup be a bare run of sibling elements. Input that does not parse returns
  // before the objects change.
  const std::string wrapped = "<richtext>" + std::string(markup) + "</richtext>";
  if (doc.Parse(wrapped.data(), wrapped.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
    return false;
  LoadObjects(doc.RootElement()->FirstChildElement());
  // The layout is redone here because the rect has not changed, so OnRectChanged will not run.
  Flow();
  RepaintSelf();
  return true;
}

int CVuxRichText2Wnd::ObjectAt(Point p) const {
  // Returns the first piece in layout order that contains the point and whose object notifies or
  // has a tip. Points over plain text give -1.
  for (const Piece& piece : pieces_) {
    const Object& o = objects_[piece.object];
    if (piece.rect.Contains(p) && (o.notify || !o.tip.empty()))
      return static_cast<int>(piece.object);
  }
  return -1;
}

void CVuxRichText2Wnd::HandleMouse(uint32_t message, Point p) {
  switch (message) {
    case platform::kWmMouseMove: {
      const int at = ObjectAt(p);
      // The tooltip changes only when the object under the pointer changes. Moving off an object
      // sets an empty tip.
      if (at == hoveredObject_) return;
      hoveredObject_ = at;
      if (container())
        container()->SetTooltip(at >= 0 ? std::u16string_view(objects_[at].tip) : u"");
      return;
    }
    case platform::kWmMouseLeave:
      // Both indices are reset, so a release after coming back does not count as a click.
      hoveredObject_ = pressedObject_ = -1;
      return;
    case platform::kWmLButtonDown:
      pressedObject_ = ObjectAt(p);
      return;
    case platform::kWmLButtonUp: {
      const int at = ObjectAt(p);
      // A click needs both press and release on the same notifying object, and it carries that
      // object's id.
      if (at >= 0 && at == pressedObject_ && objects_[at].notify && container())
        container()->NotifyHost(kVuxnClickCode, objects_[at].id, tag());
      pressedObject_ = -1;
      return;
    }
    default:
      return;
  }
}

// Lays the objects out into pieces inside the rect, less the style margins, and returns the height
// used. Each piece is the part of one text object that falls on one line.
int CVuxRichText2Wnd::Flow() {
  pieces_.clear();
  const VuxStyle& own = style();
  const Rect area = rect_.Deflate(own.xMargin, own.yMargin);
  // Lines advance by linespacing, at least 1. A piece is as tall as the larger of this and its
  // text height.
  const int lineHeight = std::max(1, own.linespacing);
  int x = area.left, y = area.top;
  // Without a container, or with no width, no pieces are made and one line's height is returned.
  if (!container() || area.width() <= 0) return lineHeight;
  platform::TextMeasurer& m = container()->Measurer();
  for (size_t i = 0; i < objects_.size(); ++i) {
    const Object& o = objects_[i];
    if (o.kind == Object::kBreak) {
      x = area.left;
      y += lineHeight;
    } else if (o.kind == Object::kOffset) {
      // An offset moves right by its length, never left, and stops at the right edge.
      x += std::max(0, o.length);
      if (x >= area.right) x = area.right;
    } else {
      // Each text object is measured and drawn with the font of its class style.
      const VuxStyle& s = FindStyle(o.className);
      const platform::FontSpec& font = FontForCode(s.font, dpiAware());
      std::u16string_view rest = o.text;
      while (!rest.empty()) {
        // The longest prefix that fits the rest of the line; a line start
        // always takes at least one character, so wrapping makes progress.
        size_t lo = 0, hi = rest.size();
        // A binary search on prefix length. For example, with 10 characters of which 6 fit: mid 5
        // fits (lo 5), mid 8 fails (hi 7), mid 6 fits (lo 6), and mid 7 fails, ending at 6.
        while (lo < hi) {
          const size_t mid = (lo + hi + 1) / 2;
          const Size sz =
              m.MeasureText(rest.substr(0, mid), 0, font, platform::kDtSingleLine, false);
          if (x + sz.width <= area.right)
            lo = mid;
          else
            hi = mid - 1;
        }
        // When nothing fits mid-line, the text wraps and retries. At a line start, one character
        // is forced through even if it overflows the right edge.
        if (lo == 0) {
          if (x > area.left) {
            x = area.left;
            y += lineHeight;
            continue;
          }
          lo = 1;
        }
        const std::u16string_view piece = rest.substr(0, lo);
        const Size sz = m.MeasureText(piece, 0, font, platform::kDtSingleLine, false);
        // Each piece keeps its object index, so painting and hit tests can find its style, tip and
        // id.
        pieces_.push_back(Piece{i, std::u16string(piece),
                                Rect::FromSize(x, y, sz.width, std::max(sz.height, lineHeight))});
        x += sz.width;
        rest.remove_prefix(lo);
        // Leftover text means the line is full, so the next piece starts on a new line.
        if (!rest.empty()) {
          x = area.left;
          y += lineHeight;
        }
        // Stops once past 32767 and returns the height so far, so a very narrow area cannot
        // produce endless lines.
        if (y > 32767) return y - area.top;
      }
    }
  }
  // The height includes the current line; for example, two lines of 16 starting at the top give 16
  // + 16 = 32.
  return y - area.top + lineHeight;
}

Size CVuxRichText2Wnd::ContentSize(int32_t areaWidth, int32_t /*areaHeight*/) {
  int widest = 0;
  // The layout runs into a trial rect of the given width and a tall height, then the rect is
  // restored. pieces_ keeps the trial layout until the next Flow.
  const Rect saved = rect_;
  rect_ = Rect::FromSize(rect_.left, rect_.top, areaWidth, 32767);
  const int height = Flow();
  // The width is the furthest right edge of any piece, measured from the rect's left, so the left
  // margin is included.
  for (const Piece& p : pieces_) widest = std::max(widest, p.rect.right - rect_.left);
  rect_ = saved;
  return {widest, height};
}

void CVuxRichText2Wnd::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  canvas.Save();
  // The clip keeps pieces that overflow from drawing outside the control.
  canvas.ClipRect(rect_);
  for (const Piece& p : pieces_) {
    const Object& o = objects_[p.object];
    const VuxStyle& s = FindStyle(o.className);
    platform::TextStyle ts;
    // The 0x10000 bit of the style's text mode is cleared, and single-line drawing is forced
    // because the pieces are already split into lines.
    ts.format = (s.textmode & ~0x10000u) | platform::kDtSingleLine;
    ts.gdiplus = s.gdiplus;
    // Alpha is 254 for gdiplus text and 255 otherwise.
    ts.color = ToArgb(s.crtext.value_or(0), ts.gdiplus ? 254 : 255);
    canvas.DrawText(p.text, p.rect, FontForCode(s.font, dpiAware()), ts);
  }
  canvas.Restore();
}

// ---------------------------------------------------------------------------
// check, radio, customradio

void CVuxCheckBox::HandleMouse(uint32_t message, Point p) {
  if (message != platform::kWmLButtonUp || !rect_.Contains(p)) return;
  // check toggles, while radio and customradio only ever check themselves.
  if (tag() == "check") {
    const bool checked = state() & kStateChecked;
    // Adds the checked state when it is clear and removes it when it is set.
    ChangeState(checked ? 0 : kStateChecked, checked ? kStateChecked : 0);
    RepaintSelf();
    return;
  }
  // Other boxes count only if they are siblings under the same parent with the same tag and
  // group_. Only customradio sets group_, so all radio siblings form one group.
  if (parent()) {
    for (const auto& sibling : parent()->children()) {
      // The dynamic_cast skips siblings that are not check boxes.
      auto* other = dynamic_cast<CVuxCheckBox*>(sibling.get());
      if (!other || other == this || other->tag() != tag() || other->group_ != group_ ||
          !(other->state() & kStateChecked))
        continue;
      other->ChangeState(0, kStateChecked);
      if (other->container()) other->container()->RequestRepaint(other->rect());
    }
  }
  ChangeState(kStateChecked, 0);
  RepaintSelf();
}

CVuxCheckBox::CVuxCheckBox(std::string tag) : CVuxWindow(std::move(tag)) {
  // Default skins exist only for radio and check; customradio starts with none.
  if (this->tag() == "radio") {
    skin_ = "cmn_radio";
    skinCheck_ = "cmn_radio_check";
  } else if (this->tag() == "check") {
    skin_ = "cmn_checkbox";
    skinCheck_ = "cmn_checkbox_check";
  }
}

int CVuxCheckBox::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // customradio takes radiobox_size and group, and the other two tags take the checkbox sizes and
  // unique_id. Names outside a tag's set fall through to the base class.
  const bool custom = tag() == "customradio";
  if (name == "skin")
    skin_ = std::string(value);
  else if (name == "skin_check")
    skinCheck_ = std::string(value);
  else if (name == "check")
    ChangeState(LeadingInt(value) ? kStateChecked : 0, LeadingInt(value) ? 0 : kStateChecked);
  else if (name == "text_spacing")
    textSpacing_ = LeadingInt(value);
  else if (!custom && name == "checkbox_size")
    boxWidth_ = LeadingInt(value);
  else if (!custom && name == "checkbox_sizeH")
    boxHeight_ = LeadingInt(value);
  else if (!custom && name == "unique_id")
    uniqueId_ = LeadingInt(value);
  else if (custom && name == "radiobox_size")
    boxWidth_ = boxHeight_ = LeadingInt(value);
  else if (custom && name == "group")
    group_ = std::string(value);
  else
    return CVuxWindow::ApplyAttribute(name, value, loading);
  if (!loading) RepaintSelf();
  return 1;
}

Size CVuxCheckBox::ContentSize(int32_t areaWidth, int32_t areaHeight) {
  // The box height falls back to the width; for example, checkbox_size 16 alone gives a 16x16 box.
  Size box{boxWidth_, boxHeight_ ? boxHeight_ : boxWidth_};
  // With no box width, the unscaled size of the unchecked skin is used.
  if (box.width <= 0) {
    if (auto skin = FindSkin(skin_)) box = skin->GetSkinSize();
  }
  const Size t = CVuxWindow::ContentSize(areaWidth, areaHeight);
  // Spacing is added only when there is text; for example, a 16x16 box, 50x14 text and spacing 4
  // give 70x16.
  return {box.width + (t.width > 0 ? textSpacing_ + t.width : 0), std::max(box.height, t.height)};
}

void CVuxCheckBox::Paint(platform::Canvas& canvas) {
  PaintBackground(canvas);
  // The skin is chosen by the checked state, and its frame comes from the button index.
  auto skin = FindSkin((state() & kStateChecked) ? skinCheck_ : skin_);
  Size box{boxWidth_, boxHeight_ ? boxHeight_ : boxWidth_};
  if (box.width <= 0 && skin) box = skin->GetSkinSize();
  // The box sits at the left edge, centred vertically.
  const Rect boxRect = Rect::FromSize(rect_.left, rect_.top + (rect_.height() - box.height) / 2,
                                      box.width, box.height);
  if (skin) skin->DrawEx(canvas, boxRect, ButtonIndex(*this), dpiAware(), Opacity(*this));
  const Rect saved = rect_;
  // rect_ is narrowed for the base text painting so the text starts after the box and spacing,
  // never past the right edge. It is then restored.
  rect_.left = std::min(rect_.right, boxRect.right + textSpacing_);
  PaintText(canvas);
  rect_ = saved;
}

// ---------------------------------------------------------------------------
// Placeholders

int CVuxGenericControl::ApplyAttribute(std::string_view name, std::string_view value,
                                       bool loading) {
  // Listed names are kept verbatim without a repaint, and a repeated name overwrites the earlier
  // value. Every other name goes to the base window.
  if (std::find(attributes_.begin(), attributes_.end(), name) != attributes_.end()) {
    values_[std::string(name)] = std::string(value);
    return 1;
  }
  return CVuxWindow::ApplyAttribute(name, value, loading);
}

std::string CVuxGenericControl::Attribute(std::string_view name) const {
  const auto it = values_.find(name);
  // Gives an empty string for a name never set.
  return it == values_.end() ? std::string() : it->second;
}

int CVuxGenericContainer::ApplyAttribute(std::string_view name, std::string_view value,
                                         bool loading) {
  // Same rule as the generic control, but unlisted names go to the dialog base, so children still
  // load.
  if (std::find(attributes_.begin(), attributes_.end(), name) != attributes_.end()) {
    values_[std::string(name)] = std::string(value);
    return 1;
  }
  return CVuxDialog::ApplyAttribute(name, value, loading);
}

// ---------------------------------------------------------------------------
// Factories

namespace {

using Attrs = std::vector<std::string_view>;

// Both generic factories hand the catalogue entry's attribute list to the control, which keeps
// only those names.
std::unique_ptr<CVuxWindow> Generic(std::string_view tag, const Attrs& attrs) {
  return std::make_unique<CVuxGenericControl>(std::string(tag), attrs);
}
std::unique_ptr<CVuxWindow> GenericContainer(std::string_view tag, const Attrs& attrs) {
  return std::make_unique<CVuxGenericContainer>(std::string(tag), attrs);
}

const Attrs kImgExAttrs = {"alpha", "skin", "sub", "stretch", "topdraw"};
const Attrs kRoundRectAttrs = {"rndwidht", "rndheight"};
const Attrs kLineAttrs = {"size", "style"};

}  // namespace

namespace {

using Control = std::unique_ptr<CVuxWindow>;

// Who makes a tag: a container itself (asked first), the framework's creator
// (asked when the container knows no such tag; an application's creator
// after it), or a tab control for its pages (asked last).
enum Maker { kContainer, kCreator, kTabPage };

// Ignores the tag and uses the class's default constructor, so the control gets its own default
// tag.
template <class T>
Control Plain(std::string_view, const Attrs&) {
  return std::make_unique<T>();
}
// Passes the catalogue tag on, which lets one class serve several tags.
template <class T>
Control Named(std::string_view tag, const Attrs&) {
  return std::make_unique<T>(std::string(tag));
}

struct CatalogueEntry {
  std::string_view tag;
  Maker maker;
  Control (*make)(std::string_view tag, const Attrs& attrs);
  // Left empty for entries whose class stores its own attributes.
  Attrs attrs;  // the attributes a generic control keeps
};

// Every tag the framework knows, in the order each maker tries them.
const std::vector<CatalogueEntry>& Catalogue() {
  // Built once on first use. lineargradient appears under both the container and creator makers,
  // so either route finds it.
  static const std::vector<CatalogueEntry> table = {
      {"dlg", kContainer, Plain<CVuxDialog>, {}},
      {"text", kContainer, Named<CVuxWindow>, {}},
      {"button", kContainer, Named<CVuxWindow>, {}},
      {"link", kContainer, Named<CVuxWindow>, {}},
      {"img", kContainer, Plain<CVuxImageWnd>, {}},
      {"imgbg", kContainer, Generic, {"skin", "fill", "cx", "cy"}},
      {"scrollimg",
       kContainer,
       Generic,
       {"skin", "cx", "cy", "hscroll", "vscroll", "hpos", "vpos"}},
      {"progress", kContainer, Named<CVuxProgress>, {}},
      {"progressex", kContainer, Named<CVuxProgress>, {}},
      {"imgbtn", kContainer, Plain<CVuxImageBtnWnd>, {}},
      {"lineargradient", kContainer, Generic, {"alpha", "angle", "startcolor", "stopcolor"}},
      {"skinbtn", kContainer, Generic, {"skin"}},
      {"realwnd", kContainer, Named<CVuxRealWnd>, {}},
      {"realwnd2", kContainer, Named<CVuxRealWnd>, {}},
      {"hr", kContainer, Generic, kLineAttrs},
      {"check", kContainer, Named<CVuxCheckBox>, {}},
      {"radio", kContainer, Named<CVuxCheckBox>, {}},
      {"customradio", kContainer, Named<CVuxCheckBox>, {}},
      {"icon", kContainer, Generic, {"src", "size", "oem"}},
      {"tabctrl",
       kContainer,
       GenericContainer,
       {"cursel",    "tabwidth", "tabheight",    "tabpos",   "tabspacing", "vertfont", "tabskin",
        "frameskin", "iconskin", "splitterskin", "framepos", "icon-x",     "icon-y",   "text-x",
        "text-y",    "tabtext",  "Selfont",      "tabalign", "left",       "top"}},
      {"richtext", kContainer, Plain<CVuxRichText>, {}},
      {"memimage", kContainer, Generic, {"mempointer"}},
      {"storageimage", kContainer, Named<CVuxStorageImage>, {}},
      {"storageimageex", kContainer, Named<CVuxStorageImage>, {}},
      {"imgbtnsized", kContainer, Generic, {"left", "skin", "skinmid"}},
      {"imggray", kContainer, Generic, {"skin", "gray"}},
      {"imgex", kContainer, Generic, kImgExAttrs},
      {"imgrotale", kContainer, Generic, {"skin", "sub", "angle"}},
      {"slider",
       kContainer,
       Generic,
       {"skin", "sliderpos", "skinbg", "bgleftmargin", "bgrightmargin", "bgtopmargin",
        "bgbottommargin"}},
      {"dlgbtn", kContainer, Plain<CVuxDialogButton>, {}},
      {"hicon", kContainer, Generic, {"autodel", "handle"}},
      {"fonttext", kContainer, Generic, {"fontname"}},
      {"listwnd", kCreator, Named<CVuxListWnd>, {}},
      {"scrolldlg", kCreator, Named<CVuxListWnd>, {}},
      {"listitem", kCreator, Plain<CVuxListItem>, {}},
      {"ownereventdlg", kCreator, GenericContainer, {}},
      {"rundrectpath",
       kCreator,
       Generic,
       {"rndwidht", "rndheight", "bdrawbg", "crline", "crlinealpha", "linesize"}},
      {"rundrect", kCreator, Generic, kRoundRectAttrs},
      {"expendimg",
       kCreator,
       Generic,
       {"margin_left", "margin_right", "margin_top", "margin_bottom", "skin", "skinalpha",
        "stretch"}},
      {"realwndex", kCreator, Named<CVuxRealWnd>, {}},
      {"shadowtext",
       kCreator,
       Generic,
       {"hovershadow", "normalshadow", "crshadowalpha", "crshaow"}},
      {"richtextex", kCreator, Plain<CVuxRichTextEx>, {}},
      {"imgex2", kCreator, Generic, kImgExAttrs},
      {"hrex", kCreator, Generic, kLineAttrs},
      {"listscrollbar", kCreator, Named<CVuxWindowScollBar>, {}},
      {"scrollbar", kCreator, Named<CVuxWindowScollBar>, {}},
      {"dlgbtnEx2", kCreator, Plain<CVuxDlgBtnEx2>, {}},
      {"richtext2", kCreator, Plain<CVuxRichText2Wnd>, {}},
      {"lineviewex",
       kCreator,
       Generic,
       {"dashstyle", "linecolor", "vertical", "startcap", "endcap", "hover_linecolor",
        "push_linecolor"}},
      {"pagitem", kCreator, Generic, {"offscreen", "rgbfix", "pagfile"}},
      {"animate", kCreator, Plain<CVUXAnimateNode>, {}},
      {"sliderviewex",
       kCreator,
       GenericContainer,
       {"transparent", "current_value", "max_value", "step_value", "enable_mousewhell"}},
      {"lineargradient", kCreator, Generic, {"alpha", "angle", "startcolor", "stopcolor"}},
      {"composeprogress", kCreator, GenericContainer, {"max_value", "value", "clip_region"}},
      {"tab", kTabPage, GenericContainer, {"title", "hide"}},
  };
  return table;
}

Control Make(std::string_view tag, Maker maker) {
  // A linear scan in which the first entry matching both maker and tag wins; an unknown pair
  // yields null.
  for (const CatalogueEntry& entry : Catalogue())
    if (entry.maker == maker && entry.tag == tag) return entry.make(tag, entry.attrs);
  return nullptr;
}

}  // namespace

std::unique_ptr<CVuxWindow> CreateContainerOwnControl(std::string_view t) {
  return Make(t, kContainer);
}

// tab is reachable only through this function, since its maker is kTabPage.
std::unique_ptr<CVuxWindow> CreateTab() { return Make("tab", kTabPage); }

std::unique_ptr<CVuxWindow> CVuxControlCreator::CreateControl(std::string_view t) {
  std::unique_ptr<CVuxWindow> c = Make(t, kCreator);
  // When the framework has no creator entry, the next creator in the chain is asked. The result is
  // null when no creator knows the tag.
  if (!c && next_) c = next_->CreateControl(t);
  return c;
}

}  // namespace uifw
