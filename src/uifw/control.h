// The control tree of a layout: CVuxWindow (a control) and CVuxDialog (a
// control with children), loaded from the layout's elements, laid out by the
// position grammar and painted through a platform::Canvas. The window host
// owns the tree; controls reach the host through IContainer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "uifw/skin.h"
#include "uifw/style.h"

namespace tinyxml2 {
class XMLElement;
}

namespace uifw {

using platform::Point;
using platform::Rect;
using platform::Size;

// State bits.
inline constexpr uint32_t kStateHovered = 0x01;
inline constexpr uint32_t kStatePressed = 0x02;
inline constexpr uint32_t kStateChecked = 0x04;
inline constexpr uint32_t kStateHidden = 0x08;
inline constexpr uint32_t kStateDisabled = 0x10;

// What a list reports (WM_NOTIFY code 14): an event on one of its rows or
// its scroll bar (child), or on a control inside a row (ctrl).
inline constexpr int kVuxnListEvent = 14;
struct VuxListNotify {
  int32_t listId = 0;
  int event = 0;
  int rowIndex = -1;
  std::string listTag;
  int32_t childId = 0;  // the row or the scroll bar
  std::string childTag;
  int32_t ctrlId = 0;
  std::string ctrlTag;
  int checked = 0;       // a `check` control's state
  int32_t uniqueId = 0;  // a `check` control's unique_id
};

// What a control asks of its host.
class IContainer {
 public:
  virtual ~IContainer() = default;
  // Measures text for content sizes.
  virtual platform::TextMeasurer& Measurer() = 0;
  // A rectangle (window client coordinates) needs painting again.
  virtual void RequestRepaint(const Rect& /*rect*/) {}
  // Strict loading: report an element or attribute nobody knows.
  virtual void ReportUnknown(const std::string& /*what*/) {}
  // A control tells the application something (WM_NOTIFY through the host).
  virtual void NotifyHost(int /*code*/, int32_t /*ctrlId*/, const std::string& /*ctrlClass*/) {}
  // The same told to the window that holds the host: a child host's parent,
  // with the host window's control id (a markup rich-text link's click).
  virtual void NotifyHostParent(int /*code*/, int32_t /*ctrlId*/,
                                const std::string& /*ctrlClass*/) {}
  // A list tells the application what happened in it.
  virtual void NotifyList(const VuxListNotify& /*record*/) {}
  // A control inside a list row with an `href` was clicked.
  virtual void OpenHref(std::u16string_view /*href*/) {}
  // The host's window (a platform window handle), 0 without one.
  virtual uintptr_t HostWindow() const { return 0; }
  // The tooltip shows this text.
  virtual void SetTooltip(std::u16string_view /*text*/) {}
  // The window's timeline: a control that animates is ticked until it
  // leaves. False when the window has no timeline (its layout lacks `anim`).
  virtual bool AddAnimation(uint32_t /*handle*/) { return false; }
  virtual void RemoveAnimation(uint32_t /*handle*/) {}
};

// One item of a position: "[|][-][w|h]digits".
struct PosItem {
  bool centred = false;
  bool fromFar = false;
  int32_t value = 0;
  bool operator==(const PosItem&) const = default;
};

// A position: 0 (none), 2 (origin) or 4 (rectangle) items.
struct Position {
  int count = 0;
  PosItem items[4];
};

// Parses `pos`; a list of other than 2 or 4 items gives count 0.
Position ParsePosition(std::string_view text);
// A coordinate of item `item` within [start, start + extent).
int32_t EvaluatePosItem(const PosItem& item, int32_t start, int32_t extent);

enum class SizeMode { kContent, kFixed, kFill };

class CVuxDialog;
class IVuxControlCreator;

class CVuxWindow {
 public:
  explicit CVuxWindow(std::string tag);
  virtual ~CVuxWindow();
  CVuxWindow(const CVuxWindow&) = delete;
  CVuxWindow& operator=(const CVuxWindow&) = delete;

  const std::string& tag() const { return tag_; }
  uint32_t handle() const { return handle_; }
  int32_t id() const { return id_; }
  const Rect& rect() const { return rect_; }
  CVuxDialog* parent() const { return parent_; }
  IContainer* container() const { return container_; }
  const std::u16string& text() const { return text_; }
  const std::string& className() const { return class_; }
  const VuxStyle& style() const;
  uint32_t state() const { return state_; }
  const Position& position() const { return pos_; }
  bool dpiAware() const { return dpiAware_; }
  bool floats() const { return float_; }
  bool transparent() const { return transparent_; }
  const std::u16string& href() const { return href_; }
  const std::u16string& tip() const { return tip_; }
  bool takesHeaderPress() const { return headAcceptLButtonDown_ != 0; }
  int32_t userdata() const { return userdata_; }
  int32_t notifyBits() const { return notify_; }
  uint8_t opacity() const { return opacity_; }
  // Its own opacity under what an animating ancestor hands down.
  uint8_t EffectiveOpacity() const {
    return static_cast<uint8_t>(opacity_ * inheritedOpacity_ / 255);
  }
  void SetInheritedOpacity(uint8_t alpha) { inheritedOpacity_ = alpha; }

  // Loading: content text ("%strN%" markers resolved), each attribute in
  // document order, then `show`, then the size attributes.
  virtual bool LoadFromXml(const tinyxml2::XMLElement& element);
  virtual void AfterLoad() {}
  // 1 when the attribute was taken, -1 when nobody knows it. The same entry
  // serves loading and run-time changes.
  virtual int ApplyAttribute(std::string_view name, std::string_view value, bool loading);

  void SetText(std::u16string text);
  void AttachHost(IContainer* container);
  void SetParent(CVuxDialog* parent);
  void SetDpiAware(bool aware) { dpiAware_ = aware; }

  // State: adds then removes bits, returns the previous state.
  uint32_t ChangeState(uint32_t add, uint32_t remove);
  // Shown when neither it nor an ancestor is hidden; disabled when it or an
  // ancestor is.
  bool IsShown() const;
  bool IsDisabled() const;

  // Layout: told its origin and the size of the area its parent offers, the
  // control computes its rectangle (and a container lays out its children).
  void Place(Point origin, int32_t areaWidth, int32_t areaHeight);
  // Re-lays this control out in its parent's area (run-time `pos`, text).
  void Relayout();
  // The size the content asks for inside an area of that size.
  virtual Size ContentSize(int32_t areaWidth, int32_t areaHeight);
  SizeMode widthMode() const { return widthMode_; }
  SizeMode heightMode() const { return heightMode_; }

  // Painting: background, then text (controls with images override).
  virtual void PaintRegion(platform::Canvas& canvas, const Rect& region);
  // An application's drawing before the control's own; answering true
  // leaves the control's own out (a container's children still paint).
  using PaintHook = std::function<bool(platform::Canvas&, const CVuxWindow&)>;
  void SetPaintHook(PaintHook hook) { paintHook_ = std::move(hook); }
  bool RunPaintHook(platform::Canvas& canvas) { return paintHook_ && paintHook_(canvas, *this); }
  virtual void Paint(platform::Canvas& canvas);
  void PaintBackground(platform::Canvas& canvas);
  void PaintText(platform::Canvas& canvas);

  // The mouse messages the host passes on (WM_MOUSEMOVE, WM_MOUSELEAVE,
  // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
  // WM_RBUTTONUP), `p` in window client coordinates.
  virtual void HandleMouse(uint32_t /*message*/, Point /*p*/) {}

  // Hit testing: this control or a child under the point, or null.
  virtual CVuxWindow* ControlAtPoint(Point p);
  virtual bool HasChildren() const { return false; }
  // A wheel notch over the control (WHEEL_DELTA units); true when taken.
  virtual bool HandleWheel(int /*delta*/) { return false; }
  // A tick of the window's timeline while the control is registered.
  virtual void AnimationTick() {}
  // The hand cursor over this point of the control (its class's cursor).
  virtual bool HandCursorAt(Point /*p*/) const { return style().cursor == Cursor::kHand; }
  // True when a state change changes the picture.
  virtual bool RepaintsOnStateChange();

  // Colours and fonts as the state selects them.
  std::optional<ColorRef> TextColor() const;
  std::optional<ColorRef> BackgroundColor() const;
  const platform::FontSpec& Font() const;
  uint16_t FontCode() const;
  uint32_t TextMode() const;
  int TextAlpha() const;

  // One line for the tree dump: "tag id=N rect=l,t,r,b [hidden] [skin=..]
  // [class=..] [text=..]".
  virtual std::string Describe() const;

 protected:
  virtual void OnRectChanged() {}
  // The skin that paints the background, or null.
  std::shared_ptr<CVuxSkinBase> ClassSkin() const;
  Rect TextRect() const;
  Size MeasureOwnText(int32_t areaWidth, int32_t areaHeight);
  void RepaintSelf();

  std::u16string text_;
  Rect rect_;

 private:
  void ApplySizeAttributes(const tinyxml2::XMLElement& element);

  std::string tag_;
  uint32_t handle_ = 0;
  int32_t id_ = 0;
  CVuxDialog* parent_ = nullptr;
  IContainer* container_ = nullptr;
  std::string class_;
  std::u16string href_, tip_;
  std::optional<ColorRef> crbg_, crtext_;
  uint16_t font_ = 0;
  int textAlpha_ = -1;
  uint32_t state_ = 0;
  Position pos_;
  SizeMode widthMode_ = SizeMode::kContent, heightMode_ = SizeMode::kContent;
  int32_t fixedWidth_ = 0, fixedHeight_ = 0;
  bool float_ = false;
  bool transparent_ = false;
  int32_t headAcceptLButtonDown_ = 0;
  int32_t userdata_ = 0;
  int32_t notify_ = 0;
  bool forceUpdateStyle_ = false;
  int32_t autoFixTextRect_ = 1;
  bool border_ = false;
  bool correctDrawBg_ = false;
  uint32_t valign_ = 0, align_ = 0;
  uint8_t opacity_ = 255, inheritedOpacity_ = 255;
  bool dpiAware_ = false;
  mutable std::optional<uint32_t> textModeCache_;
  Point origin_;
  int32_t areaWidth_ = 0, areaHeight_ = 0;
  PaintHook paintHook_;
};

// Creates the control for a tag, or null.
class IVuxControlCreator {
 public:
  virtual ~IVuxControlCreator() = default;
  virtual std::unique_ptr<CVuxWindow> CreateControl(std::string_view tag) = 0;
};

// The framework's creator for the tags beyond a container's own list;
// `next` (an application's creator) is asked last.
class CVuxControlCreator : public IVuxControlCreator {
 public:
  explicit CVuxControlCreator(IVuxControlCreator* next = nullptr) : next_(next) {}
  std::unique_ptr<CVuxWindow> CreateControl(std::string_view tag) override;

 private:
  IVuxControlCreator* next_;
};

// A container's own tags, in the order it tries them.
std::unique_ptr<CVuxWindow> CreateContainerOwnControl(std::string_view tag);

// Children deeper than this are not loaded (logged): loading, layout,
// painting and hit testing recurse per level.
inline constexpr int kMaxControlDepth = 32;

class CVuxDialog : public CVuxWindow {
 public:
  explicit CVuxDialog(std::string tag = "dlg");
  ~CVuxDialog() override;

  bool LoadFromXml(const tinyxml2::XMLElement& element) override;
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  void SetCreator(IVuxControlCreator* creator) { creator_ = creator; }
  IVuxControlCreator* creator() const { return creator_; }
  bool onlyDrawChild() const { return onlyDrawChild_; }
  void SetOnlyDrawChild(bool v) { onlyDrawChild_ = v; }
  int depth() const;

  const std::vector<std::unique_ptr<CVuxWindow>>& children() const { return children_; }
  CVuxWindow* FindById(int32_t id);
  // The area the children are laid out in (the control's rectangle inside
  // its class margins).
  virtual Rect ChildArea() const;
  void LayoutChildren();
  Rect ChildrenBounds() const;
  void AddChild(std::unique_ptr<CVuxWindow> child);
  bool DetachChildById(int32_t id);

  void PaintRegion(platform::Canvas& canvas, const Rect& region) override;
  CVuxWindow* ControlAtPoint(Point p) override;
  bool HasChildren() const override { return !children_.empty(); }
  std::string Describe() const override;

 protected:
  void OnRectChanged() override { LayoutChildren(); }
  bool LoadChildren(const tinyxml2::XMLElement& first);
  // The children in a new order: child i becomes the one that stood at
  // order[i] (a permutation, checked by the caller).
  void PermuteChildren(const std::vector<int>& order);

 private:
  std::vector<std::unique_ptr<CVuxWindow>> children_;
  IVuxControlCreator* creator_ = nullptr;
  bool onlyDrawChild_ = false;
};

// Calls `f` on `root` and on every control below it, parents first.
template <typename F>
void ForEachControl(CVuxWindow& root, F&& f) {
  f(root);
  if (auto* dlg = dynamic_cast<CVuxDialog*>(&root))
    for (const auto& child : dlg->children()) ForEachControl(*child, f);
}

// The control with a process-wide handle, or null once it is gone.
CVuxWindow* FindControlByHandle(uint32_t handle);

// "%strN%" markers of layout text replaced by string N of the string pool.
std::u16string ResolveStringMarkers(std::u16string_view text);

// The whole tree below `root`, one control per line, indented by depth.
std::string DumpTree(const CVuxWindow& root, int indent = 0);

}  // namespace uifw
