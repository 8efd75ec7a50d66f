/*
 * Hosts a layout-driven view in a native window. VuxHostCore owns the layout and its mouse router:
 * it turns layout callbacks into repaints, animation timers and WM_NOTIFY records, and
 * HandleViewMessage turns window messages into layout and router calls, drawing into a back buffer
 * under one shared paint lock. CVuxDialogViewEx runs the layout in its own top-level window, while
 * CVuxDialogImpl is a frame window that creates a child CVuxDialogView and forwards sizing, focus,
 * commands and notifications between the two. RunModalWindow disables the parent, creates and
 * centres the window, runs a message loop, then restores the parent and the program's main window.
 * Creation keeps a fixed order: the layout loads first, BindProc records the handle from the first
 * message, then WM_INITDIALOG is sent, then the window is sized.
 */
#include "uifw/host.h"

#include <algorithm>
#include <atomic>

#include "base/text.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "uifw/animation.h"
#include "uifw/controls.h"
#include "uifw/host_geometry.h"
#include "uifw/log.h"

namespace uifw {

using namespace platform;

namespace {

// Atomic so any thread can read it; RunModalWindow points it at the modal window and restores the
// previous value afterwards.
std::atomic<WindowHandle> g_main_window{0};

// Painting of every host runs under one lock (the skins' and fonts' caches
// are shared).
platform::RecursiveMutex& PaintLock() {
  static platform::RecursiveMutex lock;
  return lock;
}

// These split a packed message parameter into 16-bit halves, which this file uses for sizes,
// points, command ids and repaint rectangles.
uint32_t LowWord(uintptr_t v) { return static_cast<uint32_t>(v & 0xFFFF); }
uint32_t HighWord(uintptr_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFF); }

// DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS: not DLGC_WANTALLKEYS, so
// that Enter and Escape stay dialog keys (IDOK and IDCANCEL).
constexpr uint32_t kDlgcWantArrowsTabChars = 0x83;
// Counts consecutive failures only, since each successful fetch resets the count.
constexpr int kMaxGetMessageFailures = 3;

// The names of the messages other programs send to drag over controls.
constexpr char16_t kDragOverName[] = u"{24F8405F-BB3A-455e-B5B3-87220CD2E244}";
constexpr char16_t kDragLeaveName[] = u"{AC6822FA-05D6-473b-BAE6-A5C2E0084549}";
constexpr char16_t kDragDropName[] = u"{826C229B-7EF0-4d33-AA49-D02117D188CA}";

// The window a layout asks for: its title, styles and size (at least the
// minimum size), at the screen's origin.
WindowSpec LayerWindowSpec(const VuxLayout& layout, WindowHandle parent) {
  const LayerAttributes& layer = layout.layer();
  const WindowStyles styles = layout.styles();
  WindowSpec spec;
  spec.title = layer.title;
  // The host's drawing leaves its real child windows (an edit box) alone:
  // they paint themselves.
  spec.style = styles.style | 0x02000000;  // WS_CLIPCHILDREN
  spec.exStyle = styles.exStyle;
  // Each side is raised to its minimum, e.g. width 300 with minWidth 400 gives 400.
  spec.rect =
      Rect{0, 0, std::max(layer.width, layer.minWidth), std::max(layer.height, layer.minHeight)};
  spec.parent = parent;
  return spec;
}

// A procedure that first writes the window's handle into `slot` (its first
// message comes before CreateAppWindow returns), then calls `proc`.
WindowProc BindProc(WindowHandle& slot,
                    std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> proc) {
  return
      [&slot, proc = std::move(proc)](WindowHandle hwnd, uint32_t msg, uintptr_t wp, intptr_t lp) {
        // The slot is filled only while it is zero, and never by a destroy message; it is captured
        // by reference, so it must outlive the window.
        if (!slot && msg != kWmDestroy) slot = hwnd;
        return proc(msg, wp, lp);
      };
}

}  // namespace

WindowHandle ProgramMainWindow() { return g_main_window.load(); }
void SetProgramMainWindow(WindowHandle window) { g_main_window.store(window); }

// --- the shared view ----------------------------------------------------------

VuxHostCore::VuxHostCore(HostKind kind, uint32_t layoutId)
    : kind_(kind),
      layoutId_(layoutId),
      layout_(std::make_unique<VuxLayout>(kind)),
      router_(std::make_unique<VuxMouseRouter>(*layout_, *this)) {
  // Dirty rectangles gather in invalid_, which Paint merges with the system's update region;
  // nothing is recorded before the window exists.
  layout_->SetRepaintListener([this](const Rect& r) {
    if (!window_) return;
    invalid_ = invalid_.Union(r);
    RequestPaint(&r);
  });
  VuxLayout::HostHooks hooks;
  hooks.notify = [this](int code, int32_t id, const std::string& cls) { Notify({code, id, cls}); };
  hooks.notifyParent = [this](int code, int32_t id, const std::string& cls) {
    NotifyParent({code, id, cls});
  };
  hooks.window = [this] { return window_; };
  hooks.tooltip = [this](std::u16string_view text) { SetTip(text); };
  hooks.list = [this](const VuxListNotify& record) { NotifyList(record); };
  hooks.openHref = [this](std::u16string_view href) { OpenHref(href); };
  layout_->SetHostHooks(std::move(hooks));
  // The timeline's timer runs while an animation does.
  layout_->SetTimelineListener([this](bool running) {
    if (!window_) return;
    // A 1 ms timer whose WM_TIMER messages tick the animations in HandleViewMessage.
    if (running)
      SetWindowTimer(window_, kAnimationTimerId, 1);
    else
      KillWindowTimer(window_, kAnimationTimerId);
  });
  // The ids are compared in HandleViewMessage's default case, which checks for zero so that a
  // failed registration never matches.
  dragOver_ = RegisterMessageName(kDragOverName);
  dragLeave_ = RegisterMessageName(kDragLeaveName);
  dragDrop_ = RegisterMessageName(kDragDropName);
}

VuxHostCore::~VuxHostCore() {
  if (window_ && IsAppWindow(window_)) DestroyAppWindow(window_);
}

bool VuxHostCore::LoadLayout() {
  // A layout that already has any section counts as loaded, so repeated Create calls do not load
  // it again.
  if (layout_->header() || layout_->body() || layout_->footer()) return true;
  // Text set in xml_ takes precedence; otherwise the layout comes from the resource with
  // layoutId_.
  const bool ok = xml_.empty() ? layout_->LoadFromResource(layoutId_) : layout_->LoadFromXml(xml_);
  if (!ok) LogLine("窗口布局加载失败: %u", layoutId_);
  return ok;
}

bool VuxHostCore::SetCtrlText(int32_t id, std::u16string_view text) {
  return layout_->SetCtrlText(id, text);
}

bool VuxHostCore::SetCtrlAttribute(int32_t id, std::string_view name, std::string_view value) {
  return layout_->SetCtrlAttribute(id, name, value);
}

bool VuxHostCore::SetCtrlAttributeW(int32_t id, std::string_view name, std::u16string_view value) {
  return layout_->SetCtrlAttribute(id, name, cf::text::ToUtf8(value));
}

namespace {

// Every real window below `c` shown or hidden by its effective visibility
// (and, when `place`, moved over its control).
void SyncRealWindows(CVuxWindow& c, bool place = false) {
  ForEachControl(c, [place](CVuxWindow& control) {
    if (auto* real = dynamic_cast<CVuxRealWnd*>(&control)) {
      if (place) real->PlaceWindow();
      real->SyncVisibility();
    }
  });
}

}  // namespace

bool VuxHostCore::ShowCtrl(int32_t id, bool visible) {
  // After the layout changes visibility, every real window under the control is synced, including
  // those hidden or shown only through this ancestor.
  if (!layout_->ShowCtrl(id, visible)) return false;
  SyncRealWindows(*FindCtrl(id));
  return true;
}

void VuxHostCore::Resize(int width, int height) {
  layout_->Layout(width, height);
  // The layout's pending dirty area is dropped because fullRepaint_ makes the next Paint redraw
  // everything.
  layout_->TakeInvalid();
  // The application's real windows (made at WM_INITDIALOG, after the first
  // size) follow the layout.
  for (CVuxDialog* section : {layout_->header(), layout_->body(), layout_->footer()})
    if (section) SyncRealWindows(*section, true);
  fullRepaint_ = true;
  RequestPaint(nullptr);
}

void VuxHostCore::RequestPaint(const Rect* rect) {
  if (!window_) return;
  InvalidateWindow(window_, rect);
  // A layered window that shows what UpdateLayeredWindow gave it gets no
  // WM_PAINT from the system: it is posted one (once until it paints).
  if (Layered() && !paintPosted_) paintPosted_ = PostWindowMessage(window_, kWmPaint, 0, 0);
}

bool VuxHostCore::IsCtrlVisible(int32_t id) const {
  const CVuxWindow* c = FindCtrl(id);
  return c && !(c->state() & kStateHidden);
}

bool VuxHostCore::SetCtrlCheck(int32_t id, bool checked) {
  CVuxWindow* c = FindCtrl(id);
  if (!c) return false;
  c->ChangeState(checked ? kStateChecked : 0, checked ? 0 : kStateChecked);
  layout_->RequestRepaint(c->rect());
  return true;
}

bool VuxHostCore::IsCtrlChecked(int32_t id) const {
  const CVuxWindow* c = FindCtrl(id);
  return c && (c->state() & kStateChecked);
}

Point VuxHostCore::ControlScreenCentre(int32_t id) const {
  const CVuxWindow* c = FindCtrl(id);
  if (!c || !window_) return {};
  const Rect& r = c->rect();
  // The centre is the integer midpoint in client coordinates, converted to screen coordinates; an
  // empty point means no such control or no window.
  return ClientToScreen(window_, Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

Pixmap VuxHostCore::BackBuffer() const { return buffer_ ? buffer_->Snapshot() : Pixmap{}; }

// Draws afresh into a new surface of the client size, apart from the back buffer, and still under
// the paint lock because the caches are shared.
Pixmap VuxHostCore::Picture() {
  const Size size = ClientSize(window_);
  auto surface = CreateSurface(size.width, size.height);
  if (!surface) return {};
  std::lock_guard lock(PaintLock());
  DrawLayout(surface->canvas(), Rect{0, 0, size.width, size.height});
  return surface->Snapshot();
}

void VuxHostCore::DrawLayout(Canvas& canvas, const Rect& region) {
  // Save and Restore keep this clip from reaching later drawing on the same canvas.
  canvas.Save();
  canvas.ClipRect(region);
  layout_->Paint(canvas, region);
  canvas.Restore();
}

bool VuxHostCore::Layered() const {
  return window_ && IsTopLevel() && (WindowExStyle(window_) & kWsExLayered);
}

// The record and the class string live only for this call, so a receiver must copy what it keeps.
void VuxHostCore::SendNotify(WindowHandle target, uintptr_t id, const VuxNotify& n) {
  VuxNotifyInfo info;
  info.hdr.hwndFrom = window_;
  info.hdr.idFrom = id;
  info.hdr.code = static_cast<uint32_t>(n.code);
  info.ctrlId = n.ctrlId;
  info.ctrlClass = n.ctrlClass.c_str();
  info.subCode = n.subCode;
  SendWindowMessage(target, kWmNotify, id, reinterpret_cast<intptr_t>(&info));
}

void VuxHostCore::Notify(const VuxNotify& n) { SendNotify(NotifyTarget(), NotifyId(), n); }

void VuxHostCore::NotifyParent(const VuxNotify& n) {
  // A top-level host has no parent to tell (an owner is not one): it hears
  // the notification itself, as it hears its others.
  if (IsTopLevel())
    Notify(n);
  else
    SendNotify(ParentWindow(window_), WindowControlId(window_), n);
}

void VuxHostCore::NotifyList(const VuxListNotify& n) {
  VuxListNotifyInfo info;
  info.hdr.hwndFrom = window_;
  info.hdr.idFrom = NotifyId();  // −1 from a top-level view; a view's frame hears its id
  info.hdr.code = kVuxnListEvent;
  info.listId = n.listId;
  info.event = n.event;
  info.rowIndex = n.rowIndex;
  info.listTag = n.listTag.c_str();
  info.childId = n.childId;
  info.childTag = n.childTag.c_str();
  info.ctrlId = n.ctrlId;
  info.ctrlTag = n.ctrlTag.c_str();
  info.checked = n.checked;
  info.uniqueId = n.uniqueId;
  SendWindowMessage(NotifyTarget(), kWmNotify, NotifyId(), reinterpret_cast<intptr_t>(&info));
}

void VuxHostCore::TrackMouseLeave() { platform::TrackMouseLeave(window_); }

void VuxHostCore::SetCapture(bool capture) {
  if (capture)
    SetMouseCapture(window_);
  else
    ReleaseMouseCapture();
}

bool VuxHostCore::HasCapture() const { return window_ && MouseCaptureWindow() == window_; }

void VuxHostCore::TakeFocus() { SetFocusWindow(window_); }

// Dragging goes through the frame window's system move command, so a child view moves its frame.
void VuxHostCore::DragWindow() { SendWindowMessage(FrameWindow(), kWmSysCommand, kScDragMove, 0); }

bool VuxHostCore::CanDrag() const { return !(WindowStyle(FrameWindow()) & kWsMinimize); }

void VuxHostCore::ToggleMaximize() {
  const WindowHandle frame = FrameWindow();
  const bool maximized = WindowStyle(frame) & kWsMaximize;
  SendWindowMessage(frame, kWmSysCommand, maximized ? 0xF122 : 0xF032, 0);
}

void VuxHostCore::OpenHref(std::u16string_view href) { ShellOpen(u"open", href, u"", kShowNormal); }

void VuxHostCore::SetTip(std::u16string_view tip) {
  if (tooltip_) SetTooltipText(tooltip_, window_, tip);
}

// Example: a 400×300 client with invalid_ {10,10,50,50} and no system update redraws only that
// rectangle; after a resize the buffer is rebuilt and all of {0,0,400,300} is redrawn.
void VuxHostCore::Paint() {
  std::lock_guard lock(PaintLock());
  paintPosted_ = false;
  const Size size = ClientSize(window_);
  Rect region = ValidateWindow(window_).Union(invalid_);
  // invalid_ is cleared before the early returns, so rectangles gathered while the client is empty
  // are dropped.
  invalid_ = Rect{};
  if (size.width <= 0 || size.height <= 0) return;
  const Rect all{0, 0, size.width, size.height};
  if (!buffer_ || buffer_->width() != size.width || buffer_->height() != size.height) {
    buffer_ = CreateSurface(size.width, size.height);
    fullRepaint_ = true;
    // If the surface cannot be made, fullRepaint_ stays set, so the next Paint retries the whole
    // area.
    if (!buffer_) return;
  }
  if (fullRepaint_) region = all;
  fullRepaint_ = false;
  region = region.Intersect(all);
  if (region.empty()) return;
  // The part drawn again starts transparent: layered windows show what is
  // under them through it, and nothing of the last picture stays behind.
  buffer_->Clear(region);
  DrawLayout(buffer_->canvas(), region);
  // Layered() picks the presentation path, and opacity_ is passed along with it.
  PresentSurface(window_, *buffer_, region, Layered(), opacity_);
}

intptr_t VuxHostCore::HandleViewMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) {
  // Assumed handled; each case that breaks falls through to the end, which clears it so the caller
  // runs the default procedure.
  handled = true;
  switch (msg) {
    case kWmCreate:
      tooltip_ = CreateTooltip(window_);
      // The timeline listener ignores changes while window_ is zero, so animations that started
      // before creation get their timer here.
      if (layout_->AnimationsRunning()) SetWindowTimer(window_, kAnimationTimerId, 1);
      return 0;
    case kWmTimer:
      // Other timers, and the animation timer when the layer has animation off, go to default
      // handling.
      if (wp != kAnimationTimerId || !layout_->layer().anim) break;
      layout_->TickAnimations();
      return 0;
    case kWmDestroy:
      router_->Reset();
      buffer_.reset();
      tooltip_ = 0;
      window_ = 0;
      // State is cleared but the message is left unhandled, so the default procedure still
      // processes the destruction.
      handled = false;
      return 0;
    case kWmEraseBkgnd:
    case kWmNcActivate:
      return 1;
    case kWmNcPaint:
      return 0;
    case kWmGetMinMaxInfo: {
      // Sent by the system with its own record (MINMAXINFO: five points).
      if (!CurrentMessageIsDirect() || !lp) break;
      auto* points = reinterpret_cast<int32_t(*)[2]>(
          lp);  // reserved, max size, max position, min track, max track
      const LayerAttributes& layer = layout_->layer();
      if (layer.resize) {
        const Rect work = WorkArea();
        // A resizable layer may maximize to the work area, e.g. work area {0,0,1920,1040} gives a
        // 1920×1040 maximum at (0,0); a fixed layer maximizes only to its own size at the origin.
        points[1][0] = points[4][0] = work.width();
        points[1][1] = points[4][1] = work.height();
        points[2][0] = work.left;
        points[2][1] = work.top;
      } else {
        points[1][0] = points[4][0] = layer.width;
        points[1][1] = points[4][1] = layer.height;
        points[2][0] = points[2][1] = 0;
      }
      // The minimum tracking size is always the layer's size, so the window cannot be dragged
      // smaller than that.
      points[3][0] = layer.width;
      points[3][1] = layer.height;
      return 0;
    }
    case kWmNcCalcSize:
      // The client area is the whole window, also as the window is made
      // (when the system asks without wParam).
      return 0;
    case kWmNcHitTest: {
      const Point screen = UnpackPoint(lp);
      const Point origin = ClientToScreen(window_, Point{0, 0});
      const Size s = ClientSize(window_);
      // The sizing zone is only remembered; the answer stays client so the view keeps its mouse
      // messages, and WM_SETCURSOR and WM_LBUTTONDOWN use hitCode_ to show sizing cursors and
      // start a resize.
      hitCode_ = SizingHitTest(Rect{0, 0, s.width, s.height},
                               Point{screen.x - origin.x, screen.y - origin.y},
                               layout_->layer().resize != 0, !IsTopLevel());
      return kHtClient;
    }
    case kWmSize:
      // A minimize is ignored; otherwise the new width is the low word and the height the high
      // word.
      if (wp != kSizeMinimized)
        Resize(static_cast<int>(LowWord(static_cast<uintptr_t>(lp))),
               static_cast<int>(HighWord(static_cast<uintptr_t>(lp))));
      return 0;
    case kWmPaint:
    case kWmPrintClient:
      Paint();
      return 0;
    case kWmSetCursor: {
      // A real child window (the path editor) passes the message up first:
      // it is left unanswered, so the child shows its own cursor.
      if (static_cast<WindowHandle>(wp) != window_) break;
      if (LowWord(static_cast<uintptr_t>(lp)) != kHtClient) break;
      CursorShape shape = CursorShape::kArrow;
      switch (hitCode_) {
        case kHitLeft:
        case kHitRight:
          shape = CursorShape::kSizeWE;
          break;
        case kHitTop:
        case kHitBottom:
          shape = CursorShape::kSizeNS;
          break;
        case kHitTopLeft:
        case kHitBottomRight:
          shape = CursorShape::kSizeNWSE;
          break;
        case kHitTopRight:
        case kHitBottomLeft:
          shape = CursorShape::kSizeNESW;
          break;
        default: {
          // The control under the pointer now: the move that brought it
          // there comes after this message.
          const Point screen = CursorPosition();
          const Point origin = ClientToScreen(window_, Point{0, 0});
          const Point p{screen.x - origin.x, screen.y - origin.y};
          if (const CVuxWindow* c = layout_->ControlAtPoint(p);
              c && !c->IsDisabled() && c->HandCursorAt(p))
            shape = CursorShape::kHand;
        }
      }
      SetCursorShape(shape);
      return 1;
    }
    case kWmMouseMove:
      RelayTooltipEvent(tooltip_, {window_, msg, wp, lp});
      // Moves reach the router only inside the client zone or while a button is pressed, so
      // passing over a sizing edge does not hover controls unless a drag is under way.
      if (hitCode_ == kHtClient || router_->pressed()) router_->MouseMove(UnpackPoint(lp));
      return 0;
    case kWmMouseLeave:
      router_->MouseLeave();
      return 0;
    case kWmLButtonDown: {
      RelayTooltipEvent(tooltip_, {window_, msg, wp, lp});
      // On a sizing edge of a resizable top-level window, the press is resent as a non-client
      // press carrying the edge code, so the system performs the resize.
      if (IsTopLevel() && layout_->layer().resize && hitCode_ >= kHitLeft &&
          hitCode_ <= kHitBottomRight) {
        SendWindowMessage(window_, kWmNcLButtonDown, static_cast<uintptr_t>(hitCode_),
                          PackPoint(CursorPosition()));
        return 0;
      }
      router_->LButtonDown(UnpackPoint(lp));
      return 0;
    }
    case kWmLButtonUp:
      RelayTooltipEvent(tooltip_, {window_, msg, wp, lp});
      router_->LButtonUp(UnpackPoint(lp));
      return 0;
    case kWmLButtonDblClk:
      router_->LButtonDblClk(UnpackPoint(lp));
      return 0;
    case kWmRButtonDown:
      router_->RButtonDown(UnpackPoint(lp));
      return 0;
    case kWmRButtonUp:
      router_->RButtonUp(UnpackPoint(lp));
      return 0;
    case kWmMouseWheel: {
      // The control under the pointer, or the nearest of its containers
      // that scrolls, takes the notch.
      const Point screen = UnpackPoint(lp);
      const Point origin = ClientToScreen(window_, Point{0, 0});
      // The notch is the signed high word of wParam, e.g. 0xFF88 gives -120; the loop climbs
      // parents until one handles it.
      const int delta = static_cast<int16_t>(HighWord(wp));
      for (CVuxWindow* c = layout_->ControlAtPoint(Point{screen.x - origin.x, screen.y - origin.y});
           c; c = c->parent())
        if (c->HandleWheel(delta)) break;
      return 0;
    }
    case kWmGetDlgCode:
      return kDlgcWantArrowsTabChars;
    case kVuxmSetTipText:
      // Carries a pointer: honoured only from this thread's own code.
      if (CurrentMessageIsDirect() && wp)
        SetTip(std::u16string_view(reinterpret_cast<const char16_t*>(wp)));
      return 0;
    case kVuxmGetHostWindow:
      // Writes through the caller's pointer only when the message came directly from this thread's
      // code.
      if (!CurrentMessageIsDirect() || !lp) return 0;
      *reinterpret_cast<WindowHandle*>(lp) = window_;
      return 1;
    case kVuxmIsLayered:
      return Layered() ? 1 : 0;
    case kVuxmRepaintRect:
      // The rectangle arrives as unsigned halves, left and top in wParam, right and bottom in
      // lParam, e.g. wParam 0x00140010 gives left 16 and top 20.
      layout_->RequestRepaint(Rect{static_cast<int>(LowWord(wp)), static_cast<int>(HighWord(wp)),
                                   static_cast<int>(LowWord(static_cast<uintptr_t>(lp))),
                                   static_cast<int>(HighWord(static_cast<uintptr_t>(lp)))});
      return 0;
    default:
      if (msg != 0 && (msg == dragOver_ || msg == dragLeave_ || msg == dragDrop_)) {
        // Drags from other programs: remember the control under the point;
        // the controls that take drops (lists) answer through their own
        // handlers.
        if (msg == dragOver_) {
          // The point is unpacked from wParam as is, without conversion to client coordinates.
          const CVuxWindow* c = layout_->ControlAtPoint(UnpackPoint(static_cast<intptr_t>(wp)));
          dragTarget_ = c ? c->handle() : 0;
        } else {
          dragTarget_ = 0;
        }
        return 0;
      }
      break;
  }
  handled = false;
  return 0;
}

// --- modal runs -----------------------------------------------------------------

void ModalRun::End(WindowHandle window, int code) {
  code_ = code;
  ended_ = true;
  // The null message wakes a GetWindowMessage blocked in Loop, so it sees ended_ at once.
  PostWindowMessage(window, kWmNull, 0, 0);
}

namespace {

// A key for a child window that holds the focus goes first, as
// WM_FORWARDMSG, to the host's direct child that contains it; true when that
// child took it.
bool OfferToFocusChild(WindowHandle host, const WindowMessage& msg) {
  WindowHandle child = FocusWindow();
  if (!child || child == host) return false;
  // Climbs from the focus to the host's direct child and gives up as soon as it reaches a window
  // without the child style.
  while (child && ParentWindow(child) != host) {
    if (!(WindowStyle(child) & kWsChild)) return false;
    child = ParentWindow(child);
  }
  if (!child || !(WindowStyle(child) & kWsChild)) return false;
  WindowMessage copy = msg;
  return SendWindowMessage(child, kWmForwardMsg, 0, reinterpret_cast<intptr_t>(&copy)) == 1;
}

}  // namespace

int ModalRun::Loop(WindowHandle window, WindowHandle dialog) {
  int failures = 0;
  // The loop runs until End is called, the window is gone, or a quit is pending.
  while (!ended_ && IsAppWindow(window) && !QuitPending()) {
    WindowMessage msg;
    const int r = GetWindowMessage(msg);
    if (r < 0) {
      if (++failures >= kMaxGetMessageFailures) {
        LogLine("消息循环无法取得消息，结束");
        break;
      }
      continue;
    }
    failures = 0;
    if (r == 0) {
      // Outer loops must end too.
      PostQuit(static_cast<int>(msg.wparam));
      break;
    }
    // Key messages from kWmKeyDown up to 0x0109 go first to the focused child, then to dialog
    // navigation; only keys neither takes are translated and dispatched.
    const bool key = msg.message >= kWmKeyDown && msg.message <= 0x0109;
    if (key && OfferToFocusChild(window, msg)) continue;
    if (key && HandleDialogMessage(dialog, msg)) continue;
    TranslateWindowMessage(msg);
    DispatchWindowMessage(msg);
  }
  return code_;
}

int RunModalWindow(WindowHandle parent, const std::function<WindowHandle(WindowHandle)>& create,
                   const std::function<bool()>& bringToFront, const std::function<int()>& loop) {
  // Parent fallback: the given window, then the program's main window, then the active window; a
  // handle that is not an application window becomes none.
  if (!parent) parent = ProgramMainWindow();
  if (!parent) parent = ActiveWindow();
  if (parent && !IsAppWindow(parent)) parent = 0;
  // True only if this call disabled an enabled parent, so a parent that was already disabled stays
  // disabled.
  const bool disabled = parent && IsAppWindowEnabled(parent);
  if (disabled) EnableAppWindow(parent, false);
  const WindowHandle w = create(parent);
  if (!w) {
    if (disabled) EnableAppWindow(parent, true);
    return 0;
  }
  const WindowHandle previousMain = ProgramMainWindow();
  // While the run lasts, nested modal runs with no parent default to this window.
  SetProgramMainWindow(w);

  const Rect rect = WindowRect(w);
  Rect area, bounds;
  // A child window centres in its parent's client area; a top-level one centres over a shown,
  // unminimized owner, or else the work area, and is kept within the work area.
  if (WindowStyle(w) & kWsChild) {
    const Size ps = ClientSize(ParentWindow(w));
    area = bounds = Rect{0, 0, ps.width, ps.height};
  } else {
    const WindowHandle owner = ParentWindow(w);
    bounds = WorkArea();
    area = owner && IsWindowShown(owner) && !(WindowStyle(owner) & kWsMinimize) ? WindowRect(owner)
                                                                                : bounds;
  }
  MoveAppWindow(w, CentreWindow(rect, area, bounds));

  if (bringToFront()) {
    // Lifted for this one call: the user's setting comes back at once.
    const uint32_t lock = ForegroundLockTimeout();
    SetForegroundLockTimeout(0);
    ShowAppWindow(w, true, true);
    BringToForeground(w);
    SetForegroundLockTimeout(lock);
  }
  const int code = loop();
  // Read before hiding, because hiding changes the active window; the parent is brought forward
  // only if this window was active.
  const bool wasActive = ActiveWindow() == w;
  if (IsAppWindow(w)) ShowAppWindow(w, false, false);
  if (disabled && IsAppWindow(parent)) {
    EnableAppWindow(parent, true);
    if (wasActive) BringToForeground(parent);
  }
  SetProgramMainWindow(previousMain);
  if (IsAppWindow(w)) DestroyAppWindow(w);
  return code;
}

// --- the top-level view -----------------------------------------------------------

CVuxDialogViewEx::~CVuxDialogViewEx() {
  if (window_ && IsAppWindow(window_)) DestroyAppWindow(window_);
}

WindowHandle CVuxDialogViewEx::Create(WindowHandle parent) {
  if (!LoadLayout()) return 0;
  if (window_ && IsAppWindow(window_)) DestroyAppWindow(window_);
  // Zeroed so that BindProc records the new window's handle from its first message.
  window_ = 0;
  const LayerAttributes& layer = layout_->layer();
  WindowSpec spec = LayerWindowSpec(*layout_, parent);
  const int w = spec.rect.width(), h = spec.rect.height();
  spec.proc = BindProc(
      window_, [this](uint32_t msg, uintptr_t wp, intptr_t lp) { return Proc(msg, wp, lp); });
  if (!CreateAppWindow(spec)) {
    window_ = 0;
    return 0;
  }
  bringToFront_ = true;
  SendWindowMessage(window_, kWmInitDialog, window_, 0);
  // The init handler may destroy the window, which zeroes window_ through WM_DESTROY, so creation
  // reports failure.
  if (!window_) return 0;
  // The window is moved to the origin and laid out only when the layer gives a positive size.
  if (layer.width > 0 && layer.height > 0) {
    MoveAppWindow(window_, Rect{0, 0, w, h});
    Resize(w, h);
  }
  return window_;
}

int CVuxDialogViewEx::RunModal(WindowHandle parent) {
  modal_.Begin();
  return RunModalWindow(
      parent, [this](WindowHandle p) { return Create(p); }, [this] { return bringToFront_; },
      [this] {
        // A layered window gets no system paint, so one is requested before the loop starts.
        if (Layered()) RequestPaint(nullptr);
        return RunMessageLoop();
      });
}

intptr_t CVuxDialogViewEx::Proc(uint32_t msg, uintptr_t wp, intptr_t lp) {
  // Kept because WM_DESTROY zeroes window_ while DefaultWindowProc still needs the handle.
  const WindowHandle self = window_;
  bool handled = false;
  // The OnMessage override sees each message first; anything it handles skips the built-in
  // handling below.
  intptr_t r = OnMessage(msg, wp, lp, handled);
  if (handled) return r;
  switch (msg) {
    case kWmInitDialog:
      return OnInitDialog() ? 1 : 0;
    case kWmNotify: {
      // The record is read only when this thread's own code sent it.
      if (!CurrentMessageIsDirect() || !lp) return 0;
      const auto& info = *reinterpret_cast<const VuxNotifyInfo*>(lp);
      // Only notifications this view sent itself reach OnNotify.
      if (info.hdr.hwndFrom == window_) OnNotify(info);
      return 0;
    }
    case kWmCommand: {
      const uint32_t id = LowWord(wp);
      // OK and Cancel commands are delivered as click notifications for the control of the same
      // id.
      if (id == kIdOk || id == kIdCancel) Notify({kVuxnClick, static_cast<int32_t>(id), {}});
      return 0;
    }
    case kWmClose:
      // Closing is the cancel command, which the view delivers as a click
      // on control 2.
      SendWindowMessage(window_, kWmCommand, kIdCancel, 0);
      return 0;
    default:
      break;
  }
  r = HandleViewMessage(msg, wp, lp, handled);
  if (handled) return r;
  return DefaultWindowProc(self, msg, wp, lp);
}

// --- the view inside a frame --------------------------------------------------------

WindowHandle CVuxDialogView::Create(WindowHandle frame, const Rect& client) {
  window_ = 0;
  WindowSpec spec;
  spec.style = kWsChild | kWsVisible | 0x02000000;  // WS_CLIPCHILDREN
  spec.rect = client;
  spec.parent = frame;
  spec.controlId = kViewControlId;
  spec.proc = BindProc(
      window_, [this](uint32_t msg, uintptr_t wp, intptr_t lp) { return Proc(msg, wp, lp); });
  if (!CreateAppWindow(spec)) {
    window_ = 0;
    return 0;
  }
  // A child view gets no WM_INITDIALOG, so it is laid out to the client size here.
  Resize(client.width(), client.height());
  return window_;
}

intptr_t CVuxDialogView::Proc(uint32_t msg, uintptr_t wp, intptr_t lp) {
  const WindowHandle self = window_;
  const WindowHandle frame = ParentWindow(self);
  switch (msg) {
    case kWmMouseMove: {
      // The frame hears of every move too, in its own client coordinates.
      const Rect r = WindowRect(self);
      const Point p = UnpackPoint(lp);
      // Posted, not sent, and the move is still handled by the view after this break.
      PostWindowMessage(frame, kWmMouseMove, wp, PackPoint(Point{p.x + r.left, p.y + r.top}));
      break;
    }
    case kWmCommand:
    case 0x0114:  // WM_HSCROLL
    case 0x0115:  // WM_VSCROLL
      // Commands and scroll messages are sent to the frame synchronously, and its answer is
      // returned.
      return SendWindowMessage(frame, msg, wp, lp);
    case kWmNotify:
      // Real child windows' notifications go on to the frame; the view's
      // own come from Notify, straight to the frame.
      if (!CurrentMessageIsDirect()) return 0;
      return SendWindowMessage(frame, msg, wp, lp);
    default:
      break;
  }
  bool handled = false;
  const intptr_t r = HandleViewMessage(msg, wp, lp, handled);
  if (handled) return r;
  return DefaultWindowProc(self, msg, wp, lp);
}

// --- the frame ------------------------------------------------------------------

CVuxDialogImpl::~CVuxDialogImpl() {
  if (frame_ && IsAppWindow(frame_)) DestroyAppWindow(frame_);
}

WindowHandle CVuxDialogImpl::Create(WindowHandle parent) {
  if (!view_.LoadLayout()) return 0;
  if (frame_ && IsAppWindow(frame_)) DestroyAppWindow(frame_);
  // Zeroed so that BindProc records the new frame's handle.
  frame_ = 0;
  WindowSpec spec = LayerWindowSpec(view_.layout(), parent);
  const int w = spec.rect.width(), h = spec.rect.height();
  spec.proc = BindProc(
      frame_, [this](uint32_t msg, uintptr_t wp, intptr_t lp) { return Proc(msg, wp, lp); });
  if (!CreateAppWindow(spec)) {
    frame_ = 0;
    return 0;
  }
  if (!view_.Create(frame_, Rect{0, 0, w, h})) {
    // A failed view destroys the frame, so no half-built window is left.
    DestroyAppWindow(frame_);
    frame_ = 0;
    return 0;
  }
  bringToFront_ = true;
  SendWindowMessage(frame_, kWmInitDialog, frame_, 0);
  if (!frame_) return 0;
  // The client area exactly width × height, whatever frame the styles add.
  const Rect r = WindowRect(frame_);
  const Size client = ClientSize(frame_);
  // Example: for 400×300 with window rect {100,100,510,400} and client 394×277, the frame grows to
  // right 516 and bottom 423, which gives a client of exactly 400×300.
  MoveAppWindow(frame_,
                Rect{r.left, r.top, r.right + (w - client.width), r.bottom + (h - client.height)});
  return frame_;
}

int CVuxDialogImpl::RunModal(WindowHandle parent) {
  modal_.Begin();
  return RunModalWindow(
      parent, [this](WindowHandle p) { return Create(p); }, [this] { return bringToFront_; },
      [this] { return modal_.Loop(frame_, frame_); });
}

void CVuxDialogImpl::OnCommand(uint32_t id) {
  // OK and Cancel end the modal run with the command id as its result; any other command is
  // ignored.
  if (id == kIdOk || id == kIdCancel) EndModal(static_cast<int>(id));
}

intptr_t CVuxDialogImpl::Proc(uint32_t msg, uintptr_t wp, intptr_t lp) {
  const WindowHandle self = frame_;
  bool handled = false;
  const intptr_t r = OnMessage(msg, wp, lp, handled);
  if (handled) return r;
  switch (msg) {
    case kWmInitDialog:
      return OnInitDialog() ? 1 : 0;
    case kWmNotify: {
      if (!CurrentMessageIsDirect() || !lp) return 0;
      const auto& info = *reinterpret_cast<const VuxNotifyInfo*>(lp);
      // Accepts only notifications from its own view window carrying kViewControlId.
      if (info.hdr.idFrom == kViewControlId && info.hdr.hwndFrom == view_.window()) OnNotify(info);
      return 0;
    }
    case kWmCommand:
      OnCommand(LowWord(wp));
      return 0;
    case kWmClose:
      OnCommand(kIdCancel);
      return 0;
    case kWmSize:
      // The view follows the frame's new client size.
      if (view_.window())
        MoveAppWindow(view_.window(),
                      Rect{0, 0, static_cast<int>(LowWord(static_cast<uintptr_t>(lp))),
                           static_cast<int>(HighWord(static_cast<uintptr_t>(lp)))});
      return 0;
    case kWmSetFocus:
      if (view_.window()) SetFocusWindow(view_.window());
      return 0;
    case kWmEraseBkgnd:
      return 1;
    case kWmDestroy:
      // frame_ is zeroed, but the message still goes on to the default procedure through the saved
      // handle.
      frame_ = 0;
      break;
    default:
      break;
  }
  return DefaultWindowProc(self, msg, wp, lp);
}

}  // namespace uifw
