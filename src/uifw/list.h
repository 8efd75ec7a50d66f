// Lists and scrolling: `listwnd` keeps `listitem` rows in its own coordinate
// space (the rows' children again in row-local space), so scrolling moves no
// window and lays out only the rows that come into view; its vertical scroll
// bar (`listscrollbar`, `scrollbar`) is a child in the same space. Mouse
// points are converted down through these spaces and repaint requests back
// up; what happens in a list reaches the application as list notifications
// (WM_NOTIFY code 14). `scrolldlg` scrolls its children the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uifw/control.h"

namespace uifw {

class CVuxListWnd;

// Converts what controls inside a list (or a row) ask of their host: repaint
// rectangles move from the inner space to the outer one and are clipped to
// the owner; everything else is passed on.
class VuxInnerContainer : public IContainer {
 public:
  explicit VuxInnerContainer(CVuxWindow& owner) : owner_(owner) {}
  platform::TextMeasurer& Measurer() override;
  void RequestRepaint(const Rect& rect) override;
  void ReportUnknown(const std::string& what) override;
  void NotifyHost(int code, int32_t ctrlId, const std::string& ctrlClass) override;
  void NotifyHostParent(int code, int32_t ctrlId, const std::string& ctrlClass) override;
  void NotifyList(const VuxListNotify& record) override;
  uintptr_t HostWindow() const override;
  void SetTooltip(std::u16string_view text) override;
  void OpenHref(std::u16string_view href) override;
  bool AddAnimation(uint32_t handle) override;
  void RemoveAnimation(uint32_t handle) override;

 private:
  IContainer* outer() const { return owner_.container(); }
  CVuxWindow& owner_;
};

// `listscrollbar` (and `scrollbar`): a vertical bar whose thumb shows the
// view within the content; dragged, it scrolls its list.
class CVuxWindowScollBar : public CVuxWindow {
 public:
  explicit CVuxWindowScollBar(std::string tag = "listscrollbar") : CVuxWindow(std::move(tag)) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  Size ContentSize(int32_t areaWidth, int32_t areaHeight) override;
  void Paint(platform::Canvas& canvas) override;
  void HandleMouse(uint32_t message, Point p) override;
  bool RepaintsOnStateChange() override { return true; }

  // The view's and the content's sizes: the maximum position is their
  // difference; the bar shows only when there is something to scroll.
  void SetRange(int view, int total);
  // Moves the thumb by `pixels` (kept inside the track); the change of
  // position goes to the list.
  void DragThumb(int pixels);
  void UpdateThumb();
  int PixelsToPosition(int pixels) const;
  int PositionToPixels(int position) const;
  void SetPosition(int position);
  int position() const { return position_; }
  int maximum() const { return maximum_; }
  int thumbLength() const { return thumbLength_; }
  const Rect& thumb() const { return thumb_; }

 protected:
  void OnRectChanged() override { UpdateThumb(); }

 private:
  int TrackLength() const { return rect_.height(); }
  CVuxListWnd* List() const;
  uint32_t color_ = 0x32000000, hoverColor_ = 0x64000000, borderColor_ = 0;
  bool rectangle_ = false, permanentHide_ = false;
  int barWidth_ = 11;
  int view_ = 0, total_ = 0, maximum_ = 0, position_ = 0, thumbLength_ = 0;
  Rect thumb_;
  enum class Drag { kNone, kThumb, kTrack } drag_ = Drag::kNone;
  int lastY_ = 0;
};

// What an application may attach to a list to follow and steer it.
class IVuxListEventListener {
 public:
  virtual ~IVuxListEventListener() = default;
  // A wheel would move the view to `position`: non-zero refuses (or takes
  // over) the wheel.
  virtual int OnWheel(int32_t listId, int position) = 0;
  virtual void OnPositionChanged(int32_t listId, int viewTop) = 0;
  virtual void OnScrollBarReleased(int32_t listId) = 0;
  virtual int OnScrollBarMouse(int32_t listId, uint32_t message, intptr_t value) = 0;
};

// `listitem`: a row of a list, as high as its `height`.
class CVuxListItem : public CVuxDialog {
 public:
  CVuxListItem() : CVuxDialog("listitem"), inner_(*this) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  Size ContentSize(int32_t areaWidth, int32_t areaHeight) override;
  // The children are laid out in the row's own space.
  Rect ChildArea() const override;
  void PaintRegion(platform::Canvas& canvas, const Rect& region) override;
  CVuxWindow* ControlAtPoint(Point p) override;
  void HandleMouse(uint32_t message, Point p) override;
  bool HandleWheel(int delta) override;

  // Where the list puts the row (list-local). Unless `keepLayout`, its
  // children's layout is stale; a stale row lays its children out when it is
  // (or comes) into view.
  void PlaceRow(const Rect& rect, bool keepLayout);
  bool viewVisible() const { return viewVisible_; }
  void SetViewVisible(bool visible) { viewVisible_ = visible; }
  bool layoutStale() const { return stale_; }
  IContainer& inner() { return inner_; }

 private:
  void Report(int event, CVuxWindow& control);
  VuxInnerContainer inner_;
  int height_ = 0;
  bool viewVisible_ = true;
  bool stale_ = true;
  uint32_t hovered_ = 0, pressed_ = 0, rightPressed_ = 0;
};

// `listwnd`: rows of controls that scroll under a scroll bar.
class CVuxListWnd : public CVuxDialog {
 public:
  explicit CVuxListWnd(std::string tag = "listwnd");
  ~CVuxListWnd() override;
  bool LoadFromXml(const tinyxml2::XMLElement& element) override;
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  void PaintRegion(platform::Canvas& canvas, const Rect& region) override;
  CVuxWindow* ControlAtPoint(Point p) override;
  void HandleMouse(uint32_t message, Point p) override;
  bool HandleWheel(int delta) override;

  // The list's operations.
  bool ReorderItems(const std::vector<int>& order);
  void SetScrollPosition(int position, bool relayout);
  bool ScrollToItem(int index);
  void ScrollToOffset(int offset, bool relayout);
  void ScrollBy(int delta);
  void RelayoutItems(bool sizeChanged);
  int MeasureContent() const;
  // The scroll bar when shown, else the last row holding the point
  // (list-local), or null.
  CVuxWindow* ItemAtPoint(Point p) const;
  void ApplyScroll(int offset, bool sizeChanged);

  void SetListener(IVuxListEventListener* listener) { listener_ = listener; }
  CVuxWindowScollBar* scrollBar() const { return bar_.get(); }
  bool barShown() const { return bar_ && !(bar_->state() & kStateHidden); }
  const Rect& view() const { return view_; }
  int IndexOf(const CVuxWindow* row) const;
  int scrollPosition() const { return bar_ ? bar_->position() : 0; }

  // From the scroll bar: its position moved by `change`; a button went
  // down (0x201) or up (0x202) on it.
  void OnBarScrolled(int change);
  void OnBarButton(uint32_t message);
  // From a row: a control in it was used.
  void ReportRowEvent(const VuxListNotify& record);

 protected:
  void OnRectChanged() override { RelayoutItems(true); }

 private:
  void Report(int event, CVuxWindow& child);
  void Leave(bool notify);
  static int RowHeight(CVuxWindow& row);
  VuxInnerContainer inner_;
  std::unique_ptr<CVuxWindowScollBar> bar_;
  std::string scrollClass_ = "listscrollbar";
  bool externLine_ = true;
  int wheelMove_ = 0;
  Rect view_;
  IVuxListEventListener* listener_ = nullptr;
  uint32_t hovered_ = 0, pressed_ = 0, rightPressed_ = 0;
};

}  // namespace uifw
