// The hosts' mouse rules, apart from any window: which control is hovered
// and pressed, the state bits and repaints that follow, and the notifications
// the application gets. A host feeds it the mouse messages of its client area
// and carries out what it asks through IMouseHost (capture, focus, dragging the
// window, opening a link, the tooltip). Controls are remembered by handle and
// looked up on every use, so one destroyed meanwhile is simply not found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uifw/layout.h"

namespace uifw {

// Notification codes (WM_NOTIFY code of the VuxNotifyInfo record).
inline constexpr int kVuxnClick = 1;
inline constexpr int kVuxnMouseHover = 3;
inline constexpr int kVuxnMouseLeave = 4;
// A control whose `notify` bits ask for it tells of the pointer: bit 0 its
// moves (sub-code 3), bit 1 its leaving (sub-code 4); class "wnd".
inline constexpr int kVuxnCtrlMouse = 6;
inline constexpr int32_t kNotifyMoves = 0x1, kNotifyLeaving = 0x2;
inline constexpr int kVuxnLButtonDown = 7;
inline constexpr int kVuxnLButtonDblClk = 8;
inline constexpr int kVuxnRButtonDown = 9;
inline constexpr int kVuxnRButtonUp = 13;

struct VuxNotify {
  int code = 0;
  int32_t ctrlId = 0;
  std::string ctrlClass;  // the tag, for clicks and double clicks
  int32_t subCode = 0;    // kVuxnCtrlMouse: 3 a move, 4 leaving
  bool operator==(const VuxNotify&) const = default;
};

class IMouseHost {
 public:
  virtual ~IMouseHost() = default;
  virtual void Notify(const VuxNotify& notify) = 0;
  virtual void TrackMouseLeave() = 0;
  virtual void SetCapture(bool capture) = 0;
  virtual bool HasCapture() const = 0;
  virtual void TakeFocus() = 0;
  // Moves the window with the mouse (WM_SYSCOMMAND SC_MOVE | HTCAPTION; a
  // view sends it to its frame).
  virtual void DragWindow() = 0;
  virtual bool CanDrag() const = 0;  // not minimized
  // A double click on the header of a resizable window: maximize or restore.
  virtual void ToggleMaximize() = 0;
  virtual void OpenHref(std::u16string_view href) = 0;
  virtual void SetTip(std::u16string_view tip) = 0;
};

class VuxMouseRouter {
 public:
  VuxMouseRouter(VuxLayout& layout, IMouseHost& host) : layout_(layout), host_(host) {}

  void MouseMove(Point p);
  void MouseLeave();
  void LButtonDown(Point p);
  void LButtonUp(Point p);
  void LButtonDblClk(Point p);
  void RButtonDown(Point p);
  void RButtonUp(Point p);

  // Forgets the pointer without telling anyone: the window is going, and
  // the next one starts with nothing hovered or pressed.
  void Reset();

  uint32_t hovered() const { return hovered_; }
  uint32_t pressed() const { return pressed_; }

  // Tags a press in the header does not drag the window by.
  static bool IsClickableTag(std::string_view tag, HostKind kind);
  // Tags a double click in the header does not maximize the window by.
  static bool KeepsHeaderDoubleClick(std::string_view tag, HostKind kind);

 private:
  bool IsView() const { return layout_.kind() == HostKind::kView; }
  void Repaint(CVuxWindow& control);
  // Gives the control a mouse message; a move or a leave it asked to hear
  // of with its `notify` bits is told to the application too.
  void Send(CVuxWindow& control, uint32_t message, Point p);
  // The hovered control, if any, loses its hover state and is told so.
  void LeaveHovered(bool notify);

  VuxLayout& layout_;
  IMouseHost& host_;
  bool tracking_ = false;
  uint32_t hovered_ = 0, pressed_ = 0, rightPressed_ = 0;
};

}  // namespace uifw
