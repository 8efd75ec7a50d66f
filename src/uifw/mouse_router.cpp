/*
 * Routes the window's mouse messages to the controls of a layout. Each step hit-tests the point,
 * updates the hovered or pressed state, asks for a repaint, passes the message to the control and
 * notifies the host. The hovered, pressed and right-pressed controls are kept as handles and
 * looked up again on every message, so a control the lookup no longer finds is skipped.
 * LButtonDown takes capture and LButtonUp releases it and decides whether there was a click;
 * MouseLeave and Reset clear all three handles. A view (IsView) differs: the pressed control does
 * not keep the moves to itself, a right press only notifies, and hovering ends only on another
 * control or on leaving the window.
 */
#include "uifw/mouse_router.h"

#include <algorithm>
#include <initializer_list>

#include "platform/window.h"

namespace uifw {
namespace {

bool OneOf(std::string_view tag, std::initializer_list<std::string_view> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

// Tags whose presses on the header reach the control instead of moving the window; a view's set
// adds richtext and lacks dlgbtnEx2, radio, imgradio and listwnd.
bool VuxMouseRouter::IsClickableTag(std::string_view tag, HostKind kind) {
  if (kind == HostKind::kView)
    return OneOf(tag, {"button", "imgbtn", "dlgbtn", "tabctrl", "link", "skinbtn", "imgbtnsized",
                       "check", "slider", "richtext"});
  return OneOf(tag, {"button", "imgbtn", "dlgbtn", "dlgbtnEx2", "tabctrl", "link", "skinbtn",
                     "imgbtnsized", "check", "radio", "slider", "imgradio", "listwnd"});
}

// Tags on which a header double click goes to the control instead of toggling maximize; listwnd
// only counts for kViewEx.
bool VuxMouseRouter::KeepsHeaderDoubleClick(std::string_view tag, HostKind kind) {
  if (OneOf(tag, {"button", "imgbtn", "dlgbtn", "tabctrl", "link", "skinbtn", "imgbtnsized",
                  "slider", "check"}))
    return true;
  return kind == HostKind::kViewEx && tag == "listwnd";
}

void VuxMouseRouter::Repaint(CVuxWindow& control) {
  if (control.RepaintsOnStateChange()) layout_.RequestRepaint(control.rect());
}

// The host hears kVuxnCtrlMouse only for a move or a leave, and only when the control's notifyBits
// ask for that kind; any other message gets no sub-code and no notification.
void VuxMouseRouter::Send(CVuxWindow& control, uint32_t message, Point p) {
  control.HandleMouse(message, p);
  const int32_t bits = control.notifyBits();
  const int32_t sub = message == platform::kWmMouseMove && (bits & kNotifyMoves) ? kVuxnMouseHover
                      : message == platform::kWmMouseLeave && (bits & kNotifyLeaving)
                          ? kVuxnMouseLeave
                          : 0;
  if (sub) host_.Notify({kVuxnCtrlMouse, control.id(), "wnd", sub});
}

void VuxMouseRouter::LeaveHovered(bool notify) {
  CVuxWindow* old = FindControlByHandle(hovered_);
  // Cleared before the checks, so a disabled or vanished control is still forgotten; a disabled
  // one just gets no state change or leave message.
  hovered_ = 0;
  if (!old || old->IsDisabled()) return;
  old->ChangeState(0, kStateHovered);
  Repaint(*old);
  Send(*old, platform::kWmMouseLeave, Point{});
  if (notify) host_.Notify({kVuxnMouseLeave, old->id(), {}});
}

void VuxMouseRouter::MouseMove(Point p) {
  // TrackMouseLeave is asked for once, until MouseLeave or Reset clears tracking_.
  if (!tracking_) {
    host_.TrackMouseLeave();
    tracking_ = true;
  }
  // While a control is pressed the move is its alone (a view goes on).
  if (!IsView()) {
    // Even outside its rectangle, the pressed control gets the move, and hover does not change
    // while the button is held.
    if (CVuxWindow* pressed = FindControlByHandle(pressed_)) {
      Send(*pressed, platform::kWmMouseMove, p);
      return;
    }
  }
  CVuxWindow* control = layout_.ControlAtPoint(p);
  if (!control) {
    // A view leaves the last hovered control as it is until the pointer
    // enters another one or leaves the window.
    if (!IsView()) LeaveHovered(true);
    return;
  }
  // A disabled control gets no message or hover state but still becomes hovered_ and is still
  // reported.
  if (!control->IsDisabled()) Send(*control, platform::kWmMouseMove, p);
  host_.Notify({kVuxnMouseHover, control->id(), {}});
  // Over the same control again, only the message and the hover notification repeat; the tip is
  // set only on a change.
  if (control->handle() == hovered_) return;
  LeaveHovered(true);
  if (!control->IsDisabled()) {
    control->ChangeState(kStateHovered, 0);
    Repaint(*control);
  }
  hovered_ = control->handle();
  host_.SetTip(control->tip());
}

void VuxMouseRouter::Reset() {
  // Clears states without repaint, leave message or notification.
  for (uint32_t handle : {hovered_, pressed_, rightPressed_})
    if (CVuxWindow* c = FindControlByHandle(handle))
      c->ChangeState(0, kStateHovered | kStatePressed);
  hovered_ = pressed_ = rightPressed_ = 0;
  tracking_ = false;
}

// One notification: the pressed control's id if any, else the hovered one's, else 0; the pressed
// control gets no leave message.
void VuxMouseRouter::MouseLeave() {
  tracking_ = false;
  int32_t last = 0;
  if (CVuxWindow* hovered = FindControlByHandle(hovered_)) {
    hovered->ChangeState(0, kStateHovered);
    Repaint(*hovered);
    Send(*hovered, platform::kWmMouseLeave, Point{});
    last = hovered->id();
  }
  if (CVuxWindow* pressed = FindControlByHandle(pressed_)) {
    pressed->ChangeState(0, kStatePressed);
    Repaint(*pressed);
    last = pressed->id();
  }
  hovered_ = pressed_ = rightPressed_ = 0;
  host_.Notify({kVuxnMouseLeave, last, {}});
}

void VuxMouseRouter::LButtonDown(Point p) {
  // A press on the header's background or on a control there that is not
  // clickable moves the window (unless the control takes header presses).
  const LayerAttributes& layer = layout_.layer();
  if (CVuxDialog* header = layout_.header()) {
    CVuxWindow* hit = header->ControlAtPoint(p);
    // A child layer never drags from its header; focus is taken and the press consumed even when
    // CanDrag or nomove stops the drag.
    if (hit && !IsClickableTag(hit->tag(), layout_.kind()) && !layer.child &&
        !hit->takesHeaderPress()) {
      host_.TakeFocus();
      if (host_.CanDrag() && !layer.nomove) host_.DragWindow();
      return;
    }
  }
  CVuxWindow* control = layout_.ControlAtPoint(p);
  // While the host already holds capture, a press is ignored.
  if (!control || control->IsDisabled() || host_.HasCapture()) return;
  host_.SetCapture(true);
  // The pressed control also becomes hovered, which is what a view's release compares against.
  hovered_ = pressed_ = control->handle();
  control->ChangeState(kStatePressed, 0);
  Repaint(*control);
  control->HandleMouse(platform::kWmLButtonDown, p);
  host_.Notify({kVuxnLButtonDown, control->id(), {}});
}

void VuxMouseRouter::LButtonUp(Point p) {
  host_.TakeFocus();
  host_.SetCapture(false);
  CVuxWindow* pressed = FindControlByHandle(pressed_);
  bool click = false;
  if (pressed) {
    pressed->ChangeState(0, kStatePressed);
    Repaint(*pressed);
    pressed->HandleMouse(platform::kWmLButtonUp, p);
    // A view compares with the hovered control; the window hit-tests again.
    const bool over = IsView() ? hovered_ == pressed_ : layout_.ControlAtPoint(p) == pressed;
    // An href opens instead of a click, and a control with id 0 never reports a click.
    if (over) {
      if (!pressed->href().empty())
        host_.OpenHref(pressed->href());
      else
        click = pressed->id() != 0;
    } else {
      // Released elsewhere, the control loses hover as well and gets a leave message.
      pressed->ChangeState(0, kStateHovered);
      Repaint(*pressed);
      Send(*pressed, platform::kWmMouseLeave, Point{});
      if (!IsView() && pressed->id() != 0) host_.Notify({kVuxnMouseLeave, pressed->id(), {}});
      if (hovered_ == pressed_) hovered_ = 0;
    }
  }
  pressed_ = 0;
  // The click is reported last, after pressed_ is cleared and the control has seen the button-up.
  if (click) host_.Notify({kVuxnClick, pressed->id(), pressed->tag()});
}

void VuxMouseRouter::LButtonDblClk(Point p) {
  if (CVuxDialog* header = layout_.header()) {
    CVuxWindow* hit = header->ControlAtPoint(p);
    // Toggling maximize needs a resizable layer; otherwise the double click reaches the control
    // under the point with its tag.
    if (hit && layout_.layer().resize && !KeepsHeaderDoubleClick(hit->tag(), layout_.kind()) &&
        !(layout_.kind() == HostKind::kViewEx && hit->takesHeaderPress())) {
      host_.ToggleMaximize();
      return;
    }
  }
  host_.TakeFocus();
  if (CVuxWindow* control = layout_.ControlAtPoint(p)) {
    control->HandleMouse(platform::kWmLButtonDblClk, p);
    host_.Notify({kVuxnLButtonDblClk, control->id(), control->tag()});
  }
}

void VuxMouseRouter::RButtonDown(Point p) {
  CVuxWindow* control = layout_.ControlAtPoint(p);
  if (IsView()) {  // a view only tells, without capture
    if (control) host_.Notify({kVuxnRButtonDown, control->id(), {}});
    return;
  }
  // Capture is taken even over no control; rightPressed_ then stays 0.
  host_.SetCapture(true);
  rightPressed_ = control ? control->handle() : 0;
  if (!control) return;
  control->HandleMouse(platform::kWmRButtonDown, p);
  host_.Notify({kVuxnRButtonDown, control->id(), {}});
}

void VuxMouseRouter::RButtonUp(Point p) {
  if (IsView()) return;
  host_.SetCapture(false);
  CVuxWindow* control = layout_.ControlAtPoint(p);
  // Reported only when released over the same control that was right-pressed.
  if (control && control->handle() == rightPressed_) {
    control->HandleMouse(platform::kWmRButtonUp, p);
    host_.Notify({kVuxnRButtonUp, control->id(), {}});
  }
  rightPressed_ = 0;
}

}  // namespace uifw
