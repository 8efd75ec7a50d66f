/*
 * Scrolling lists: a list control stacks row controls vertically, shifts them by a scroll
 * position, and keeps an optional scroll bar beside them. The list and each row own an inner
 * container, and their descendants are attached to it. That container forwards host requests
 * outward, moving repaint rectangles from local into outer coordinates. RelayoutItems measures row
 * heights, gives the bar its range and then calls ApplyScroll, which places each row from the
 * view's top and marks whether it is in view. A row lays out its children only while in view.
 * Mouse input reaches the list as a single control; the list hit-tests the bar and rows itself,
 * and each row does the same for its own children. Hover and press are tracked by control handle,
 * and events are reported as VuxListNotify records, with separate code tables for the bar, for
 * rows and for controls inside rows. The bar converts between thumb pixels and scroll positions
 * and calls back into its parent list when dragged or clicked.
 */
#include "uifw/list.h"

#include <tinyxml2.h>

#include <algorithm>

#include "platform/window.h"
#include "uifw/controls.h"
#include "uifw/pools.h"
#include "uifw/values.h"

namespace uifw {
namespace {

// A row is at most as tall as a window can be; the rows together at most
// 16 million pixels, so positions and row places stay in range.
constexpr int kMaxRowHeight = 32767;
// 1 << 24 is 16,777,216. The summed row height is capped at this value, so the int content height
// and every row coordinate derived from it stay far from int overflow.
constexpr int64_t kMaxContentHeight = 1 << 24;

// List notification events: what happened to a row or the scroll bar, and
// to a control inside a row.
enum Event { kEnter, kPress, kClick, kRightPress, kRightClick, kLeft, kDoubleClick };
// For example, a kPress on the bar reports kBarEvents[1] = 2, the same kPress on a row reports 22,
// and a kPress on a control inside a row reports 102.
constexpr int kBarEvents[] = {5, 2, 1, 4, 3, 6, 7};
constexpr int kRowEvents[] = {21, 22, 23, 24, 25, 26, 27};
constexpr int kControlEvents[] = {101, 102, 103, 104, 105, 106, 107};

// The bar passes these values to OnBarButton, which compares them to choose the release callback.
constexpr uint32_t kBarDown = 0x201, kBarUp = 0x202;

// A point made relative to origin's top-left: for example, (50, 70) against a row at top 40
// becomes (50, 30).
Point Offset(Point p, const Rect& origin) { return Point{p.x - origin.left, p.y - origin.top}; }

// A value divided by another, rounded away from zero.
int DivideAway(int64_t num, int64_t den) {
  if (den == 0) return 0;
  const int64_t q = num / den;
  return static_cast<int>(num % den == 0 ? q : (num < 0) == (den < 0) ? q + 1 : q - 1);
}

// The control itself is attached to host. Below a row, descendants get the row's own inner
// container, since rows are dialogs and the recursion continues. A nested list is attached itself
// but its subtree is not touched, so the hosts it gave its own rows are not overwritten.
void Attach(CVuxWindow& c, IContainer* host) {
  c.AttachHost(host);
  if (auto* row = dynamic_cast<CVuxListItem*>(&c)) host = &row->inner();
  if (dynamic_cast<CVuxListWnd*>(&c)) return;  // a list inside keeps its own space
  if (auto* dlg = dynamic_cast<CVuxDialog*>(&c))
    for (const auto& child : dlg->children()) Attach(*child, host);
}

// A child's state bits as the mouse changes them, and its repaint when its
// picture follows its state (the hosts' rule, as lists and rows apply it).
void SetChildState(CVuxWindow& c, uint32_t add, uint32_t remove, IContainer& host) {
  c.ChangeState(add, remove);
  if (c.RepaintsOnStateChange()) host.RequestRepaint(c.rect());
}

}  // namespace

// ---------------------------------------------------------------------------
// The inner spaces' container

platform::TextMeasurer& VuxInnerContainer::Measurer() {
  // When not attached to an outer container, measuring falls back to the platform's own measurer.
  return outer() ? outer()->Measurer() : platform::PlatformTextMeasurer();
}

// rect is relative to the owner's top-left. For example, with the owner at (10, 40, 110, 140), the
// rectangle (0, 90, 50, 120) moves to (10, 130, 60, 160) and is clipped to (10, 130, 60, 140). An
// empty result, or no outer container, requests nothing.
void VuxInnerContainer::RequestRepaint(const Rect& rect) {
  const Rect& o = owner_.rect();
  const Rect r = rect.Offset(o.left, o.top).Intersect(o);
  if (outer() && !r.empty()) outer()->RequestRepaint(r);
}

// This and the following members forward to the outer container when there is one and otherwise do
// nothing. AddAnimation then returns false and HostWindow returns 0.
void VuxInnerContainer::ReportUnknown(const std::string& what) {
  if (outer()) outer()->ReportUnknown(what);
}
void VuxInnerContainer::NotifyHost(int code, int32_t ctrlId, const std::string& ctrlClass) {
  if (outer()) outer()->NotifyHost(code, ctrlId, ctrlClass);
}
void VuxInnerContainer::NotifyHostParent(int code, int32_t ctrlId, const std::string& ctrlClass) {
  if (outer()) outer()->NotifyHostParent(code, ctrlId, ctrlClass);
}
void VuxInnerContainer::NotifyList(const VuxListNotify& record) {
  if (outer()) outer()->NotifyList(record);
}
uintptr_t VuxInnerContainer::HostWindow() const { return outer() ? outer()->HostWindow() : 0; }
void VuxInnerContainer::SetTooltip(std::u16string_view text) {
  if (outer()) outer()->SetTooltip(text);
}
void VuxInnerContainer::OpenHref(std::u16string_view href) {
  if (outer()) outer()->OpenHref(href);
}
bool VuxInnerContainer::AddAnimation(uint32_t handle) {
  return outer() && outer()->AddAnimation(handle);
}
void VuxInnerContainer::RemoveAnimation(uint32_t handle) {
  if (outer()) outer()->RemoveAnimation(handle);
}

// ---------------------------------------------------------------------------
// Scroll bar

int CVuxWindowScollBar::ApplyAttribute(std::string_view name, std::string_view value,
                                       bool loading) {
  // Colours are ARGB, up to eight hexadecimal digits.
  if (name == "color_bar")
    color_ = ParseHexCode(value);
  else if (name == "color_bar_hv")
    hoverColor_ = ParseHexCode(value);
  else if (name == "color_bar_border")
    borderColor_ = ParseHexCode(value);
  else if (name == "rectanglebar")
    rectangle_ = LeadingInt(value) != 0;
  else if (name == "barwidth")
    barWidth_ = std::max(0, LeadingInt(value));
  else if (name == "permanent_hide")
    permanentHide_ = LeadingInt(value) != 0;
  else
    return CVuxWindow::ApplyAttribute(name, value, loading);
  // 1 means the bar took the attribute; other names return the base class's result instead.
  return 1;
}

// The bar's width is its own setting, and its height is whatever area it is given; the list passes
// its own height.
Size CVuxWindowScollBar::ContentSize(int32_t, int32_t areaHeight) {
  return {barWidth_, areaHeight};
}

// Null when the parent is not a list, and every list callback below is then skipped.
CVuxListWnd* CVuxWindowScollBar::List() const { return dynamic_cast<CVuxListWnd*>(parent()); }

// For example, a view of 300 over a total of 1000 gives a maximum of 700. The current position is
// clamped into that range, and the bar is shown only when the maximum is positive, that is, when
// the content is taller than the view.
void CVuxWindowScollBar::SetRange(int view, int total) {
  view_ = std::max(0, view);
  total_ = std::max(0, total);
  maximum_ = std::max(0, total_ - view_);
  position_ = std::clamp(position_, 0, maximum_);
  if (maximum_ > 0) {
    ChangeState(0, kStateHidden);
    UpdateThumb();
  } else {
    ChangeState(kStateHidden, 0);
  }
}

// The thumb length is the track scaled by view / total, computed in 64 bits. For example, a 300
// track with view 300 and total 1000 gives 90. The thumb is inset 2 pixels from each side of the
// bar. A hidden bar or a zero total leaves the previous thumb in place.
void CVuxWindowScollBar::UpdateThumb() {
  if ((state() & kStateHidden) || total_ == 0) return;
  const int track = TrackLength();
  // At least 20 pixels, and never longer than the track.
  thumbLength_ = std::min(track, std::max(20, static_cast<int>(int64_t{track} * view_ / total_)));
  const int top = rect_.top + PositionToPixels(position_);
  thumb_ = Rect{rect_.left + 2, top, rect_.right - 2, top + thumbLength_};
}

// room is the distance the thumb can travel. For example, with room 210, position 350 and maximum
// 700, the thumb sits 105 pixels down.
int CVuxWindowScollBar::PositionToPixels(int position) const {
  const int room = TrackLength() - thumbLength_;
  if (maximum_ == 0 || room <= 0) return 0;
  return DivideAway(int64_t{room} * position, maximum_);
}

// The inverse mapping, rounded away from zero. With maximum 700 and room 210, one pixel gives
// 3.33, which becomes 4, so any non-zero drag moves the position whenever the maximum is positive.
int CVuxWindowScollBar::PixelsToPosition(int pixels) const {
  const int room = TrackLength() - thumbLength_;
  if (room <= 0) return 0;
  return DivideAway(int64_t{pixels} * maximum_, room);
}

void CVuxWindowScollBar::SetPosition(int position) {
  position_ = std::clamp(position, 0, maximum_);
  UpdateThumb();
  RepaintSelf();
}

// minimum is at most 0 and maximum at least 0 while the thumb lies in the track. Widening both
// with 0 keeps the clamp's range valid when it does not. The list hears only the position change
// actually made, after clamping.
void CVuxWindowScollBar::DragThumb(int pixels) {
  // The thumb stays inside the track.
  const int minimum = rect_.top - thumb_.top, maximum = rect_.bottom - thumb_.bottom;
  pixels = std::clamp(pixels, std::min(0, minimum), std::max(0, maximum));
  const int before = position_;
  position_ = std::clamp(position_ + PixelsToPosition(pixels), 0, maximum_);
  UpdateThumb();
  RepaintSelf();
  if (position_ != before)
    if (CVuxListWnd* list = List()) list->OnBarScrolled(position_ - before);
}

// The grip is the thumb enlarged by 2 pixels on every side. A press elsewhere in the track jumps
// the thumb once, so that its nearer edge reaches the point: a thumb at 50..140 clicked at 200
// drags by 60. Only a press on the grip makes later moves drag, and lastY_ records where each move
// is measured from.
void CVuxWindowScollBar::HandleMouse(uint32_t message, Point p) {
  switch (message) {
    case platform::kWmLButtonDown: {
      const Rect grip{thumb_.left - 2, thumb_.top - 2, thumb_.right + 2, thumb_.bottom + 2};
      if (grip.Contains(p)) {
        drag_ = Drag::kThumb;
      } else if (rect_.Contains(p)) {
        // The thumb's nearer edge goes to the point.
        drag_ = Drag::kTrack;
        DragThumb(p.y > thumb_.bottom ? p.y - thumb_.bottom : p.y - thumb_.top);
      }
      lastY_ = p.y;
      if (CVuxListWnd* list = List()) list->OnBarButton(kBarDown);
      return;
    }
    case platform::kWmMouseMove:
      if (drag_ == Drag::kThumb) {
        DragThumb(p.y - lastY_);
        lastY_ = p.y;
      }
      return;
    case platform::kWmLButtonUp:
      drag_ = Drag::kNone;
      if (CVuxListWnd* list = List()) list->OnBarButton(kBarUp);
      return;
    case platform::kWmMouseLeave:
      drag_ = Drag::kNone;
      return;
    default:
      return;
  }
}

// A thumb touching the track's top is moved down 2 pixels, and its bottom is kept 2 pixels above
// the bar's bottom. Each row in a cap is narrowed until (r − inset)² + d² ≤ r² + r. For example,
// with w = 8 (so r = 4), the outermost row (d = 4) stops at inset 2 and is 4 pixels wide. Rows
// with d > r are skipped. The border is drawn only when its alpha byte is non-zero.
void CVuxWindowScollBar::Paint(platform::Canvas& canvas) {
  if (permanentHide_ || thumb_.empty()) return;
  Rect t = thumb_;
  if (t.top <= rect_.top) t.top += 2, t.bottom += 2;
  t.bottom = std::min(t.bottom, rect_.bottom - 2);
  const uint32_t color = (state() & (kStateHovered | kStatePressed)) ? hoverColor_ : color_;
  const int w = t.width();
  // A round-capped line as wide as the thumb: each end's rows narrow along
  // a circle of the thumb's width.
  const int r = rectangle_ ? 0 : w / 2;
  for (int y = t.top; y < t.bottom; ++y) {
    int inset = 0;
    const int d = y < t.top + r ? t.top + r - y : y >= t.bottom - r ? y - (t.bottom - r) + 1 : 0;
    while (inset < r && (r - inset) * (r - inset) + d * d > r * r + r) ++inset;
    if (d <= r) canvas.FillRect(Rect{t.left + inset, y, t.right - inset, y + 1}, color);
  }
  if (borderColor_ >> 24) canvas.FrameRect(t, borderColor_);
}

// ---------------------------------------------------------------------------
// Rows

int CVuxListItem::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // The height is clamped before scaling. A change after loading makes the parent list relayout,
  // because every later row's place depends on this height.
  if (name == "height") {
    height_ = DpiScale(std::clamp(LeadingInt(value), 0, kMaxRowHeight), dpiAware());
    if (!loading)
      if (auto* list = dynamic_cast<CVuxListWnd*>(parent())) list->RelayoutItems(false);
    return 1;
  }
  if (name == "viewvisible") {
    viewVisible_ = LeadingInt(value) != 0;
    return 1;
  }
  if (name == "pos") return 1;  // the list places its rows
  return CVuxDialog::ApplyAttribute(name, value, loading);
}

// The width is a fixed 20; only the height matters to the list, which asks with width 20 and
// height 0.
Size CVuxListItem::ContentSize(int32_t, int32_t) { return {20, height_}; }

// Children are laid out in the row's own coordinates, starting at 0, 0, with the class margins
// taken off each side.
Rect CVuxListItem::ChildArea() const {
  const VuxStyle& s = style();
  return Rect{0, 0, rect().width(), rect().height()}.Deflate(s.xMargin, s.yMargin);
}

// Without keepLayout the row is marked stale. Its children are laid out only once it is in view,
// and the stale mark stays until then, so rows out of view cost no child layout.
void CVuxListItem::PlaceRow(const Rect& r, bool keepLayout) {
  rect_ = r;
  if (!keepLayout) stale_ = true;
  if (stale_ && viewVisible_) {
    LayoutChildren();
    stale_ = false;
  }
}

// The row's own background is painted in list coordinates. Children are then painted after a
// translation to the row's top-left, with the region moved by the same amount, and the clip keeps
// them inside the row.
void CVuxListItem::PaintRegion(platform::Canvas& canvas, const Rect& region) {
  if (!IsShown() || !viewVisible_ || rect().Intersect(region).empty()) return;
  if (!RunPaintHook(canvas)) Paint(canvas);
  canvas.Save();
  canvas.ClipRect(rect());
  canvas.Translate(rect().left, rect().top);
  const Rect local = region.Offset(-rect().left, -rect().top);
  for (const auto& c : children()) c->PaintRegion(canvas, local);
  canvas.Restore();
}

// The row itself is returned, never a child, because HandleMouse routes to its children.
CVuxWindow* CVuxListItem::ControlAtPoint(Point p) {
  return (state() & kStateHidden) || transparent() || !rect().Contains(p) ? nullptr : this;
}

bool CVuxListItem::HandleWheel(int delta) { return parent() && parent()->HandleWheel(delta); }

// A control with id 0 reports nothing. The row index is −1 when the row is not found among the
// list's children. The checked flag and uniqueId are filled in only for a check-box control whose
// tag is "check".
void CVuxListItem::Report(int event, CVuxWindow& control) {
  auto* list = dynamic_cast<CVuxListWnd*>(parent());
  if (!list || control.id() == 0) return;
  VuxListNotify n;
  n.listId = list->id();
  n.event = kControlEvents[event];
  n.rowIndex = list->IndexOf(this);
  n.listTag = list->tag();
  n.childId = id();
  n.childTag = tag();
  n.ctrlId = control.id();
  n.ctrlTag = control.tag();
  if (auto* box = dynamic_cast<CVuxCheckBox*>(&control); box && control.tag() == "check") {
    n.checked = (control.state() & kStateChecked) ? 1 : 0;
    n.uniqueId = box->uniqueId();
  }
  list->ReportRowEvent(n);
}

// Children are tested from last to first, so later siblings take the hit. Hovered and pressed
// controls are kept as handles and looked up again on each message, so a control that has gone in
// the meantime is simply absent. A release over a control other than the pressed one reports
// kLeft. A release over the pressed control opens its href if it has one, and reports kClick
// otherwise. A right click needs the press and the release on the same control.
void CVuxListItem::HandleMouse(uint32_t message, Point p) {
  const Point local = Offset(p, rect());
  CVuxWindow* hit = nullptr;
  for (auto it = children().rbegin(); it != children().rend() && !hit; ++it)
    hit = (*it)->ControlAtPoint(local);
  CVuxWindow* hovered = FindControlByHandle(hovered_);
  auto leave = [&] {
    if (!hovered) return;
    hovered_ = 0;
    SetChildState(*hovered, 0, kStateHovered, inner_);
    hovered->HandleMouse(platform::kWmMouseLeave, Point{});
    Report(kLeft, *hovered);
  };
  switch (message) {
    case platform::kWmMouseMove:
      if (hit != hovered) {
        leave();
        if (hit && !hit->IsDisabled()) {
          hovered_ = hit->handle();
          SetChildState(*hit, kStateHovered, 0, inner_);
          inner_.SetTooltip(hit->tip());
          Report(kEnter, *hit);
        }
      }
      if (hit && !hit->IsDisabled()) hit->HandleMouse(message, local);
      return;
    case platform::kWmMouseLeave:
      leave();
      if (CVuxWindow* pressed = FindControlByHandle(pressed_))
        SetChildState(*pressed, 0, kStatePressed, inner_);
      pressed_ = rightPressed_ = 0;
      return;
    case platform::kWmLButtonDown:
      if (!hit || hit->IsDisabled()) return;  // a press on a disabled control is ignored
      pressed_ = hit->handle();
      SetChildState(*hit, kStatePressed, 0, inner_);
      hit->HandleMouse(message, local);
      Report(kPress, *hit);
      return;
    case platform::kWmLButtonUp: {
      CVuxWindow* pressed = FindControlByHandle(pressed_);
      pressed_ = 0;
      if (!pressed) return;
      SetChildState(*pressed, 0, kStatePressed, inner_);
      pressed->HandleMouse(message, local);
      if (hit != pressed)
        Report(kLeft, *pressed);
      else if (!pressed->href().empty())
        inner_.OpenHref(pressed->href());
      else
        Report(kClick, *pressed);
      return;
    }
    case platform::kWmRButtonDown:
      rightPressed_ = hit ? hit->handle() : 0;
      if (hit) Report(kRightPress, *hit);
      return;
    case platform::kWmRButtonUp:
      if (hit && hit->handle() == rightPressed_) Report(kRightClick, *hit);
      rightPressed_ = 0;
      return;
    case platform::kWmLButtonDblClk:
      if (hit) {
        hit->HandleMouse(message, local);
        Report(kDoubleClick, *hit);
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// List

CVuxListWnd::CVuxListWnd(std::string tag) : CVuxDialog(std::move(tag)), inner_(*this) {}
CVuxListWnd::~CVuxListWnd() = default;

// A negative wheelmove is stored as 0, which HandleWheel treats as "use the default step".
int CVuxListWnd::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "scrollclass")
    scrollClass_ = std::string(value);
  else if (name == "externline")
    externLine_ = LeadingInt(value) != 0;
  else if (name == "wheelmove")
    wheelMove_ = std::max(0, LeadingInt(value));
  else
    return CVuxDialog::ApplyAttribute(name, value, loading);
  return 1;
}

// The container's own control factory is tried first, then the creator. Anything that is not a
// list scroll bar is destroyed when bar goes out of scope. The bar is kept apart from children(),
// so row indices and row loops never include it. The bar starts hidden until SetRange finds
// overflow. The base class's result is ignored and true is returned.
bool CVuxListWnd::LoadFromXml(const tinyxml2::XMLElement& element) {
  CVuxDialog::LoadFromXml(element);
  // The scroll bar: made by its tag like any control; anything but a list
  // scroll bar leaves the list without one (and not scrollable).
  std::unique_ptr<CVuxWindow> bar = CreateContainerOwnControl(scrollClass_);
  if (!bar && creator()) bar = creator()->CreateControl(scrollClass_);
  if (dynamic_cast<CVuxWindowScollBar*>(bar.get())) {
    bar_.reset(static_cast<CVuxWindowScollBar*>(bar.release()));
    bar_->SetParent(this);
    bar_->ChangeState(kStateHidden, 0);
  }
  // Rows and the bar live in the list's space.
  for (const auto& child : children()) Attach(*child, &inner_);
  if (bar_) bar_->AttachHost(&inner_);
  return true;
}

// A linear search; −1 for anything that is not a child, including the bar.
int CVuxListWnd::IndexOf(const CVuxWindow* row) const {
  for (size_t i = 0; i < children().size(); ++i)
    if (children()[i].get() == row) return static_cast<int>(i);
  return -1;
}

// The clamp bounds heights reported by any child, including negative ones, to 0..kMaxRowHeight.
int CVuxListWnd::RowHeight(CVuxWindow& row) {
  return std::clamp(row.ContentSize(20, 0).height, 0, kMaxRowHeight);
}

// Summed in 64 bits, then capped at kMaxContentHeight, so the cast to int cannot overflow.
int CVuxListWnd::MeasureContent() const {
  int64_t total = 0;
  for (const auto& row : children()) total += RowHeight(*row);
  return static_cast<int>(std::min<int64_t>(total, kMaxContentHeight));
}

// The bar is put against the right edge at its own width and gets the list height as its view. The
// rows' width leaves room for the bar only when it is shown and externline is off. For example,
// with width 400, a 10-pixel bar and position 120, rows are 390 wide and start at −120.
void CVuxListWnd::RelayoutItems(bool sizeChanged) {
  const int width = rect().width(), height = rect().height();
  const int content = MeasureContent();
  int barWidth = 0;
  if (bar_) {
    barWidth = bar_->ContentSize(0, height).width;
    bar_->Place(Point{width - barWidth, 0}, barWidth, height);
    bar_->SetRange(height, content);
  }
  const int position = scrollPosition();
  view_ = Rect{0, 0, width - (!externLine_ && barShown() ? barWidth : 0), content};
  ApplyScroll(-position, sizeChanged);
}

// A negative offset moves the content up. Row i starts at the view's top plus the heights of the
// rows before it. A row counts as in view when it overlaps or touches 0..height, so a row ending
// exactly at 0 is still in view. Coordinates are clamped to ±2^24. Only when sizeChanged is set do
// rows lay out their children again.
void CVuxListWnd::ApplyScroll(int offset, bool sizeChanged) {
  view_ = view_.Offset(0, offset);
  if (listener_) listener_->OnPositionChanged(id(), view_.top);
  int64_t y = view_.top;
  const int height = rect().height();
  auto coordinate = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -kMaxContentHeight, kMaxContentHeight));
  };
  for (const auto& child : children()) {
    const int h = RowHeight(*child);
    // Rows wholly above the list or starting below it are out of view.
    const bool visible = !(y + h < 0 || y > height);
    const Rect r{view_.left, coordinate(y), view_.right, coordinate(y + h)};
    if (auto* row = dynamic_cast<CVuxListItem*>(child.get())) {
      row->SetViewVisible(visible);
      row->PlaceRow(r, !sizeChanged);
    } else {
      child->Place(Point{r.left, r.top}, r.width(), r.height());
    }
    y += h;
  }
  RepaintSelf();
}

// An out-of-range position is ignored rather than clamped. Without relayout, the rows keep their
// places until the next layout.
void CVuxListWnd::SetScrollPosition(int position, bool relayout) {
  if (!bar_ || position < 0 || position > bar_->maximum()) return;
  bar_->SetPosition(position);
  if (relayout) RelayoutItems(false);
}

// offset is in the list's current coordinates, so the scroll amount is offset − view_.top. For
// example, a row at 80 while view_.top is −120 gives position 200. Reaching the current position
// does nothing.
void CVuxListWnd::ScrollToOffset(int offset, bool relayout) {
  if (!bar_) return;
  const int position = std::clamp(offset - view_.top, 0, bar_->maximum());
  if (position == bar_->position()) return;
  bar_->SetPosition(position);
  if (relayout) RelayoutItems(false);
}

// The row's current top is used, so the rows must already have been placed by a layout.
bool CVuxListWnd::ScrollToItem(int index) {
  if (index < 0 || index >= static_cast<int>(children().size())) return false;
  ScrollToOffset(children()[index]->rect().top, true);
  return true;
}

// A positive delta moves toward the start. The subtraction and clamp are done in 64 bits so that
// an extreme delta cannot overflow.
void CVuxListWnd::ScrollBy(int delta) {
  if (!bar_) return;
  bar_->SetPosition(
      static_cast<int>(std::clamp<int64_t>(int64_t{bar_->position()} - delta, 0, bar_->maximum())));
  RelayoutItems(false);
}

bool CVuxListWnd::ReorderItems(const std::vector<int>& order) {
  // Only a permutation of the rows: a repeated or missing row would show one
  // twice and lose another.
  const size_t n = children().size();
  if (order.size() != n) return false;
  std::vector<bool> seen(n, false);
  for (int i : order) {
    if (i < 0 || static_cast<size_t>(i) >= n || seen[i]) return false;
    seen[i] = true;
  }
  PermuteChildren(order);
  RelayoutItems(false);
  return true;
}

// p is in list coordinates. The bar is tested before the rows because it lies over them; the rows
// are tested from last to first.
CVuxWindow* CVuxListWnd::ItemAtPoint(Point p) const {
  if (barShown() && bar_->rect().Contains(p)) return bar_.get();
  for (auto it = children().rbegin(); it != children().rend(); ++it) {
    CVuxWindow* row = it->get();
    if (!(row->state() & kStateHidden) && !row->transparent() && row->rect().Contains(p))
      return row;
  }
  return nullptr;
}

// The bar is painted after the rows so that it is drawn over them.
void CVuxListWnd::PaintRegion(platform::Canvas& canvas, const Rect& region) {
  if (!IsShown() || rect().Intersect(region).empty()) return;
  if (!RunPaintHook(canvas)) Paint(canvas);
  canvas.Save();
  canvas.ClipRect(rect());
  canvas.Translate(rect().left, rect().top);
  const Rect local = region.Offset(-rect().left, -rect().top);
  for (const auto& row : children()) row->PaintRegion(canvas, local);
  if (barShown()) bar_->PaintRegion(canvas, local);
  canvas.Restore();
}

CVuxWindow* CVuxListWnd::ControlAtPoint(Point p) {
  // The list takes the mouse for everything in it and routes it itself.
  return (state() & kStateHidden) || transparent() || !rect().Contains(p) ? nullptr : this;
}

// The bar is recognised by its tag and gets bar codes; its row index is −1 because it is not among
// the children.
void CVuxListWnd::Report(int event, CVuxWindow& child) {
  if (!container()) return;
  const bool bar = bar_ && child.tag() == bar_->tag();
  VuxListNotify n;
  n.listId = id();
  n.event = bar ? kBarEvents[event] : kRowEvents[event];
  n.rowIndex = IndexOf(&child);
  n.listTag = tag();
  n.childId = child.id();
  n.childTag = child.tag();
  container()->NotifyList(n);
}

void CVuxListWnd::ReportRowEvent(const VuxListNotify& record) {
  if (container()) container()->NotifyList(record);
}

// The hovered handle is cleared before the control is told, so a repeated call finds nothing to
// leave. With notify false, no kLeft is reported.
void CVuxListWnd::Leave(bool notify) {
  CVuxWindow* hovered = FindControlByHandle(hovered_);
  hovered_ = 0;
  if (!hovered) return;
  SetChildState(*hovered, 0, kStateHovered, inner_);
  hovered->HandleMouse(platform::kWmMouseLeave, Point{});
  if (notify) Report(kLeft, *hovered);
}

// While the bar holds the press, moves go to the bar even when the pointer is outside it, so a
// thumb drag continues. Unlike a row, the list neither skips disabled controls when hovering nor
// opens hrefs; it reports kClick when the release falls on the pressed control and kLeft
// otherwise.
void CVuxListWnd::HandleMouse(uint32_t message, Point p) {
  const Point local = Offset(p, rect());
  CVuxWindow* pressed = FindControlByHandle(pressed_);
  // While the bar's thumb is dragged, the moves are the bar's alone.
  CVuxWindow* hit = pressed && pressed == bar_.get() && message == platform::kWmMouseMove
                        ? pressed
                        : ItemAtPoint(local);
  switch (message) {
    case platform::kWmMouseMove:
      if (hit && hit->handle() != hovered_) {
        Leave(true);
        hovered_ = hit->handle();
        SetChildState(*hit, kStateHovered, 0, inner_);
        if (container()) container()->SetTooltip(hit->tip());
        Report(kEnter, *hit);
      } else if (!hit) {
        Leave(true);
      }
      if (hit) hit->HandleMouse(message, local);
      return;
    case platform::kWmMouseLeave:
      Leave(true);
      if (pressed) {
        SetChildState(*pressed, 0, kStatePressed, inner_);
        pressed->HandleMouse(message, local);
      }
      pressed_ = rightPressed_ = 0;
      return;
    case platform::kWmLButtonDown:
      if (!hit || hit->IsDisabled()) return;
      pressed_ = hit->handle();
      SetChildState(*hit, kStatePressed, 0, inner_);
      hit->HandleMouse(message, local);
      Report(kPress, *hit);
      return;
    case platform::kWmLButtonUp:
      pressed_ = 0;
      if (!pressed) return;
      SetChildState(*pressed, 0, kStatePressed, inner_);
      pressed->HandleMouse(message, local);
      Report(hit == pressed ? kClick : kLeft, *pressed);
      return;
    case platform::kWmRButtonDown:
      rightPressed_ = hit ? hit->handle() : 0;
      if (hit) {
        hit->HandleMouse(message, local);
        Report(kRightPress, *hit);
      }
      return;
    case platform::kWmRButtonUp:
      if (hit && hit->handle() == rightPressed_) {
        hit->HandleMouse(message, local);
        Report(kRightClick, *hit);
      }
      rightPressed_ = 0;
      return;
    case platform::kWmLButtonDblClk:
      if (hit) {
        hit->HandleMouse(message, local);
        Report(kDoubleClick, *hit);
      }
      return;
    default:
      return;
  }
}

// Returns false when the bar is hidden, so the wheel is left to others. Each 120 units move 65
// pixels unless wheelmove is set: for example, −240 moves the position down by 130, and a delta
// below 120 in size moves nothing. The listener can take the wheel by returning non-zero from
// either callback, and then nothing scrolls. Rows shift by before − position, which is −130 when
// moving from 0 to 130.
bool CVuxListWnd::HandleWheel(int delta) {
  if (!barShown()) return false;
  const int64_t step = wheelMove_ ? wheelMove_ : (delta < 0 ? -int64_t{delta} : delta) / 120 * 65;
  if (step == 0) return true;
  const int before = bar_->position();
  const int position =
      static_cast<int>(delta <= 0 ? std::min<int64_t>(bar_->maximum(), before + step)
                                  : std::max<int64_t>(0, before - step));
  if (listener_) {
    if (listener_->OnWheel(id(), position) != 0) return true;
    if (listener_->OnScrollBarMouse(id(), platform::kWmMouseWheel, delta) != 0) return true;
  }
  if (position == before) return true;
  bar_->SetPosition(position);
  ApplyScroll(before - position, false);
  return true;
}

// change is the bar position's difference, so the rows move by its negative.
void CVuxListWnd::OnBarScrolled(int change) {
  if (listener_) listener_->OnScrollBarMouse(id(), platform::kWmMouseMove, change);
  ApplyScroll(-change, false);
}

// On release, the released callback runs before the mouse callback; without a listener, nothing
// happens.
void CVuxListWnd::OnBarButton(uint32_t message) {
  if (!listener_) return;
  if (message == kBarUp) listener_->OnScrollBarReleased(id());
  listener_->OnScrollBarMouse(id(), message, 0);
}

}  // namespace uifw
