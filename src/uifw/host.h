// The window hosts: a layout turned into a running window. CVuxDialogViewEx
// is a top-level window that is itself the view; CVuxDialogImpl is a frame
// window whose only child, a CVuxDialogView with control id 1000, holds the
// layout. Both paint through a back buffer, route the mouse through
// VuxMouseRouter, show tips, and tell the application about controls through
// WM_NOTIFY with a VuxNotifyInfo record. Applications derive from a host and
// override its On* hooks. Everything runs on the thread that made the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "uifw/layout.h"
#include "uifw/mouse_router.h"

namespace uifw {

using platform::WindowHandle;

inline constexpr int kVuxnRealWndMoved = 2;
inline constexpr int kVuxnInvalidate = 1000;
inline constexpr uint32_t kViewControlId = 1000;
// The id a top-level view sends its notifications with.
inline constexpr uintptr_t kViewExNotifyId = static_cast<uintptr_t>(-1);

// Private messages controls and lists send to their host window.
inline constexpr uint32_t kVuxmSetTipText = 0x81F5;     // wParam: UTF-16 text
inline constexpr uint32_t kVuxmGetHostWindow = 0x81F7;  // lParam: WindowHandle* to fill
inline constexpr uint32_t kVuxmIsLayered = 0x81F8;
inline constexpr uint32_t kVuxmRepaintRect = 0x0400 + 1234;  // packed 16-bit rectangle

// The WM_NOTIFY header as NMHDR lays it out.
struct NotifyHeader {
  WindowHandle hwndFrom = 0;
  uintptr_t idFrom = 0;
  uint32_t code = 0;
};

struct VuxNotifyInfo {
  NotifyHeader hdr;
  int32_t ctrlId = 0;
  const char* ctrlClass = "";  // the tag, for clicks and double clicks; "wnd" for code 6
  int32_t subCode = 0;         // code 6 (kVuxnCtrlMouse): 3 a move, 4 leaving
};

// A list's notification (code kVuxnListEvent, idFrom −1): the list, the event,
// the row's index and the row or scroll bar; for a control inside a row also
// the control, and a `check` control's state and unique_id.
struct VuxListNotifyInfo {
  NotifyHeader hdr;
  int32_t listId = 0;
  int32_t event = 0;
  int32_t rowIndex = -1;
  const char* listTag = "";
  int32_t childId = 0;
  const char* childTag = "";
  int32_t ctrlId = 0;
  const char* ctrlTag = "";
  int32_t checked = 0;
  int32_t uniqueId = 0;
};

// The program's registered main window (the default parent of a modal run).
WindowHandle ProgramMainWindow();
void SetProgramMainWindow(WindowHandle window);

// What both hosts share: the layout, the window, painting, the mouse, tips
// and the control operations.
class VuxHostCore : public IMouseHost {
 public:
  VuxHostCore(HostKind kind, uint32_t layoutId);
  ~VuxHostCore() override;
  VuxHostCore(const VuxHostCore&) = delete;
  VuxHostCore& operator=(const VuxHostCore&) = delete;

  // A layout from text instead of the resource (tests, previews).
  void SetLayoutXml(std::string xml) { xml_ = std::move(xml); }
  bool LoadLayout();
  VuxLayout& layout() { return *layout_; }
  WindowHandle window() const { return window_; }

  CVuxWindow* FindCtrl(int32_t id) const { return layout_->FindById(id); }
  bool SetCtrlText(int32_t id, std::u16string_view text);
  bool SetCtrlAttribute(int32_t id, std::string_view name, std::string_view value);
  bool SetCtrlAttributeW(int32_t id, std::string_view name, std::u16string_view value);
  bool ShowCtrl(int32_t id, bool visible);
  bool IsCtrlVisible(int32_t id) const;
  bool SetCtrlCheck(int32_t id, bool checked);
  bool IsCtrlChecked(int32_t id) const;
  // The centre of a control in screen coordinates (tests aim the pointer).
  Point ControlScreenCentre(int32_t id) const;

  // The view's paint: what the back buffer holds now.
  platform::Pixmap BackBuffer() const;
  // The whole view drawn now, whether shown or not (the picture a box's
  // opening effect scales).
  platform::Pixmap Picture();
  uint8_t opacity() const { return opacity_; }
  void SetOpacity(uint8_t alpha) { opacity_ = alpha; }

 protected:
  // The view's window procedure for the messages both hosts treat alike;
  // `handled` false leaves the message to the caller.
  intptr_t HandleViewMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled);
  // Where notifications go and with which id.
  virtual WindowHandle NotifyTarget() const = 0;
  virtual uintptr_t NotifyId() const = 0;
  bool IsTopLevel() const { return !(platform::WindowStyle(window_) & platform::kWsChild); }
  bool Layered() const;

  // IMouseHost
  void Notify(const VuxNotify& notify) override;
  // To the parent window of a child host, with the host's control id.
  void NotifyParent(const VuxNotify& notify);
  // WM_NOTIFY with the record to `target`, wParam and idFrom `id`.
  void SendNotify(WindowHandle target, uintptr_t id, const VuxNotify& notify);
  void NotifyList(const VuxListNotify& record);
  void TrackMouseLeave() override;
  void SetCapture(bool capture) override;
  bool HasCapture() const override;
  void TakeFocus() override;
  void DragWindow() override;
  bool CanDrag() const override;
  void ToggleMaximize() override;
  void OpenHref(std::u16string_view href) override;
  void SetTip(std::u16string_view tip) override;

  void Paint();
  // The layout's part within `region`, clipped to it (paint lock held).
  void DrawLayout(platform::Canvas& canvas, const Rect& region);
  void Resize(int width, int height);
  // Marks a part (null: all) of the window for painting.
  void RequestPaint(const Rect* rect);
  // The frame the view drags and maximizes: the window itself, or a view's
  // parent.
  virtual WindowHandle FrameWindow() const { return window_; }

  HostKind kind_;
  uint32_t layoutId_;
  std::string xml_;
  std::unique_ptr<VuxLayout> layout_;
  std::unique_ptr<VuxMouseRouter> router_;
  WindowHandle window_ = 0;
  WindowHandle tooltip_ = 0;
  std::unique_ptr<platform::Surface> buffer_;
  Rect invalid_;
  bool fullRepaint_ = true;
  bool paintPosted_ = false;
  int hitCode_ = 1;
  uint8_t opacity_ = 255;
  uint32_t dragTarget_ = 0;  // control under a drag from outside
  uint32_t dragOver_ = 0, dragLeave_ = 0, dragDrop_ = 0;
};

// A modal run's state and loop, shared by both hosts.
class ModalRun {
 public:
  void Begin() { ended_ = false, code_ = 0; }
  void End(WindowHandle window, int code);
  bool ended() const { return ended_; }
  int code() const { return code_; }
  // Runs until the end flag, the window going or a quit; keyboard messages
  // are offered to `dialog` first (Enter and Escape become IDOK and IDCANCEL).
  // A quit taken here is posted again so that outer loops end too, and
  // repeated failures to get a message end the loop.
  int Loop(WindowHandle window, WindowHandle dialog);

 private:
  bool ended_ = false;
  int code_ = 0;
};

// The top-level window that is its own view.
class CVuxDialogViewEx : public VuxHostCore {
 public:
  explicit CVuxDialogViewEx(uint32_t layoutId) : VuxHostCore(HostKind::kViewEx, layoutId) {}
  ~CVuxDialogViewEx() override;

  WindowHandle Create(WindowHandle parent);
  int RunModal(WindowHandle parent);
  virtual int RunMessageLoop() { return modal_.Loop(window_, window_); }
  void EndModal(int code) { modal_.End(window_, code); }
  // Cleared by OnInitDialog when the modal run must not show the window.
  void SetBringToFront(bool on) { bringToFront_ = on; }

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnNotify(const VuxNotifyInfo& /*info*/) {}
  // Any other message; `handled` false leaves it to the default procedure.
  virtual intptr_t OnMessage(uint32_t /*msg*/, uintptr_t /*wp*/, intptr_t /*lp*/, bool& handled) {
    handled = false;
    return 0;
  }
  WindowHandle NotifyTarget() const override { return window_; }
  uintptr_t NotifyId() const override { return kViewExNotifyId; }

 private:
  intptr_t Proc(uint32_t msg, uintptr_t wp, intptr_t lp);
  ModalRun modal_;
  bool bringToFront_ = true;
};

class CVuxDialogImpl;

// The view inside a CVuxDialogImpl frame.
class CVuxDialogView : public VuxHostCore {
 public:
  explicit CVuxDialogView(uint32_t layoutId) : VuxHostCore(HostKind::kView, layoutId) {}
  WindowHandle Create(WindowHandle frame, const Rect& client);

 protected:
  WindowHandle NotifyTarget() const override { return platform::ParentWindow(window_); }
  uintptr_t NotifyId() const override { return kViewControlId; }
  WindowHandle FrameWindow() const override { return platform::ParentWindow(window_); }

 private:
  intptr_t Proc(uint32_t msg, uintptr_t wp, intptr_t lp);
};

// A frame window holding a CVuxDialogView (message boxes, pop-ups).
class CVuxDialogImpl {
 public:
  explicit CVuxDialogImpl(uint32_t layoutId) : view_(layoutId) {}
  virtual ~CVuxDialogImpl();
  CVuxDialogImpl(const CVuxDialogImpl&) = delete;
  CVuxDialogImpl& operator=(const CVuxDialogImpl&) = delete;

  WindowHandle Create(WindowHandle parent);
  int RunModal(WindowHandle parent);
  void EndModal(int code) { modal_.End(frame_, code); }
  void SetBringToFront(bool on) { bringToFront_ = on; }
  WindowHandle window() const { return frame_; }
  CVuxDialogView& view() { return view_; }

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnNotify(const VuxNotifyInfo& /*info*/) {}
  // WM_COMMAND (Enter: IDOK, Escape and closing: IDCANCEL); by default
  // IDOK and IDCANCEL end the modal run with that code.
  virtual void OnCommand(uint32_t id);
  virtual intptr_t OnMessage(uint32_t /*msg*/, uintptr_t /*wp*/, intptr_t /*lp*/, bool& handled) {
    handled = false;
    return 0;
  }

 private:
  intptr_t Proc(uint32_t msg, uintptr_t wp, intptr_t lp);
  CVuxDialogView view_;
  WindowHandle frame_ = 0;
  ModalRun modal_;
  bool bringToFront_ = true;
};

// The shared steps of a modal run around `create`: the parent disabled, the
// window centred and (unless `bringToFront` was cleared) shown in front with
// the foreground lock lifted for the call only, the loop, then the window
// hidden and destroyed and the parent enabled again.
int RunModalWindow(WindowHandle parent, const std::function<WindowHandle(WindowHandle)>& create,
                   const std::function<bool()>& bringToFront, const std::function<int()>& loop);

}  // namespace uifw
