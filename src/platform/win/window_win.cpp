// The window system on USER32: one window class whose procedure calls each
// window's C++ procedure, kept in the window's user data from WM_NCCREATE to
// WM_NCDESTROY.
#include "platform/win/win32.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "platform/screen.h"
#include "platform/window.h"

namespace platform {
namespace {

constexpr wchar_t kClassName[] = L"ZentrelWindow";

struct WindowData {
  WindowProc proc;
  bool attached = false;
};

// The posted message DispatchWindowMessage is handing over, until the
// procedure's first frame for it takes it.
thread_local const MSG* t_dispatching = nullptr;
thread_local bool t_direct = false;

HWND H(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle Handle(HWND h) { return reinterpret_cast<WindowHandle>(h); }

bool OwnThread(HWND h) {
  return h && ::GetWindowThreadProcessId(h, nullptr) == ::GetCurrentThreadId();
}

// --- edit boxes: their look and Ctrl+A, kept with the edit -----------------

constexpr wchar_t kEditStateProp[] = L"ZentrelEditState";

struct EditState {
  WNDPROC original = nullptr;
  COLORREF text = 0, background = 0;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
};

EditState* EditStateOf(HWND edit) {
  return edit ? static_cast<EditState*>(::GetPropW(edit, kEditStateProp)) : nullptr;
}

COLORREF Rgb(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

int LineHeight(HWND edit, HFONT font) {
  HDC dc = ::GetDC(edit);
  if (!dc) return 0;
  HGDIOBJ old =
      ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  return tm.tmHeight;
}

LRESULT CALLBACK EditProcedure(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  EditState* s = EditStateOf(h);
  if (!s) return ::DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_KEYDOWN:
      if (wp == 'A' && ::GetKeyState(VK_CONTROL) < 0) {
        ::SendMessageW(h, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wp == 0x01) return 0;  // Ctrl+A's character: no beep
      break;
    case WM_NCCALCSIZE: {
      // The client area is one line high, centred: the text sits in the
      // middle of the box.
      const LRESULT r = ::CallWindowProcW(s->original, h, msg, wp, lp);
      RECT* rc =
          wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      const int line = LineHeight(h, s->font);
      const int spare = (rc->bottom - rc->top) - line;
      if (line > 0 && spare > 0) {
        rc->top += spare / 2;
        rc->bottom = rc->top + line;
      }
      return r;
    }
    case WM_NCPAINT: {
      // The margins above and below the line, in the background colour.
      HDC dc = ::GetWindowDC(h);
      if (!dc) return 0;
      RECT window, client;
      ::GetWindowRect(h, &window);
      ::GetClientRect(h, &client);
      POINT origin{0, 0};
      ::ClientToScreen(h, &origin);
      ::OffsetRect(&client, origin.x - window.left, origin.y - window.top);
      ::OffsetRect(&window, -window.left, -window.top);
      ::ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
      ::FillRect(dc, &window, s->brush);
      ::ReleaseDC(h, dc);
      return 0;
    }
    case WM_NCDESTROY: {
      const WNDPROC original = s->original;
      ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      ::RemovePropW(h, kEditStateProp);
      if (s->brush) ::DeleteObject(s->brush);
      if (s->font) ::DeleteObject(s->font);
      delete s;
      return ::CallWindowProcW(original, h, msg, wp, lp);
    }
    default:
      break;
  }
  return ::CallWindowProcW(s->original, h, msg, wp, lp);
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    // An edit box of ours: its colours.
    if (const EditState* s = EditStateOf(reinterpret_cast<HWND>(lp))) {
      ::SetTextColor(reinterpret_cast<HDC>(wp), s->text);
      ::SetBkColor(reinterpret_cast<HDC>(wp), s->background);
      return reinterpret_cast<LRESULT>(s->brush);
    }
  }
  auto* data = reinterpret_cast<WindowData*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    data = static_cast<WindowData*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    data->attached = true;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
  if (!data) return ::DefWindowProcW(hwnd, msg, wp, lp);

  // Posted: the message DispatchWindowMessage hands over right now. Sent by
  // another thread or process: InSendMessageEx says so.
  const MSG* posted = t_dispatching;
  const bool isPosted = posted && posted->hwnd == hwnd && posted->message == msg &&
                        posted->wParam == wp && posted->lParam == lp;
  if (isPosted) t_dispatching = nullptr;
  const bool saved = t_direct;
  t_direct =
      !isPosted && (::InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) == 0;

  // A copy: the procedure may destroy its own window (and with it `data`).
  const WindowProc proc = data->proc;
  const LRESULT r = proc ? proc(Handle(hwnd), msg, wp, lp) : ::DefWindowProcW(hwnd, msg, wp, lp);
  t_direct = saved;
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete data;
  }
  return r;
}

bool RegisterClassOnce() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The window icon of the program's resources, when it has one.
    wc.hIcon = static_cast<HICON>(::LoadImageW(wc.hInstance, MAKEINTRESOURCEW(200), IMAGE_ICON, 0,
                                               0, LR_DEFAULTSIZE | LR_SHARED));
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

MSG ToMsg(const WindowMessage& m) {
  MSG msg{};
  msg.hwnd = H(m.window);
  msg.message = m.message;
  msg.wParam = m.wparam;
  msg.lParam = m.lparam;
  msg.time = static_cast<DWORD>(::GetMessageTime());
  ::GetCursorPos(&msg.pt);
  return msg;
}

WindowMessage FromMsg(const MSG& m) {
  return WindowMessage{Handle(m.hwnd), m.message, m.wParam, m.lParam};
}

Rect FromRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

WindowHandle CreateAppWindow(const WindowSpec& spec) {
  if (!RegisterClassOnce()) return 0;
  auto data = std::make_unique<WindowData>();
  data->proc = spec.proc;
  const bool child = spec.style & kWsChild;
  HWND hwnd = ::CreateWindowExW(
      spec.exStyle, kClassName, win::W(spec.title).c_str(), spec.style, spec.rect.left,
      spec.rect.top, spec.rect.width(), spec.rect.height(), H(spec.parent),
      child ? reinterpret_cast<HMENU>(static_cast<uintptr_t>(spec.controlId)) : nullptr,
      ::GetModuleHandleW(nullptr), data.get());
  // From WM_NCCREATE on the window owns its data (and frees it at
  // WM_NCDESTROY, also when creation fails later).
  if (data->attached) data.release();
  return Handle(hwnd);
}

bool DestroyAppWindow(WindowHandle window) {
  HWND h = H(window);
  if (!::IsWindow(h) || !OwnThread(h)) return false;
  return ::DestroyWindow(h) != FALSE;
}

bool IsAppWindow(WindowHandle window) { return window && ::IsWindow(H(window)); }

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return window && ::PostMessageW(H(window), message, wparam, lparam) != FALSE;
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam) {
  if (!OwnThread(H(window))) return 0;
  return ::SendMessageW(H(window), message, wparam, lparam);
}

bool CurrentMessageIsDirect() { return t_direct; }

void PostQuit(int code) { ::PostQuitMessage(code); }

int GetWindowMessage(WindowMessage& out) {
  MSG msg{};
  const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
  if (r == -1) return -1;
  out = FromMsg(msg);
  return r ? 1 : 0;
}

bool PeekWindowMessage(WindowMessage& out, bool remove) {
  MSG msg{};
  if (!::PeekMessageW(&msg, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
  out = FromMsg(msg);
  return true;
}

bool QuitPending() {
  MSG msg{};
  return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

void TranslateWindowMessage(const WindowMessage& message) {
  const MSG msg = ToMsg(message);
  ::TranslateMessage(&msg);
}

bool HandleDialogMessage(WindowHandle dialog, const WindowMessage& message) {
  MSG msg = ToMsg(message);
  return ::IsWindow(H(dialog)) && ::IsDialogMessageW(H(dialog), &msg);
}

intptr_t DispatchWindowMessage(const WindowMessage& message) {
  const MSG msg = ToMsg(message);
  const MSG* saved = t_dispatching;
  t_dispatching = &msg;
  const LRESULT r = ::DispatchMessageW(&msg);
  t_dispatching = saved;
  return r;
}

intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam) {
  return ::DefWindowProcW(H(window), message, wparam, lparam);
}

bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) {
  return ::SetTimer(H(window), id, std::max<uint32_t>(milliseconds, 10), nullptr) != 0;
}

bool KillWindowTimer(WindowHandle window, uintptr_t id) {
  return ::KillTimer(H(window), id) != FALSE;
}

void InvalidateWindow(WindowHandle window, const Rect* rect) {
  if (!rect) {
    ::InvalidateRect(H(window), nullptr, FALSE);
    return;
  }
  const RECT r{rect->left, rect->top, rect->right, rect->bottom};
  ::InvalidateRect(H(window), &r, FALSE);
}

Rect ValidateWindow(WindowHandle window) {
  RECT r{};
  if (!::GetUpdateRect(H(window), &r, FALSE)) r = RECT{};
  ::ValidateRect(H(window), nullptr);
  return FromRect(r);
}

bool PresentSurface(WindowHandle window, Surface& surface, const Rect& region, bool layered,
                    uint8_t alpha) {
  HDC source = static_cast<HDC>(surface.NativeContext());
  if (!source) return false;
  ::GdiFlush();
  HWND h = H(window);
  if (layered) {
    RECT wr{};
    ::GetWindowRect(h, &wr);
    POINT at{wr.left, wr.top}, origin{0, 0};
    SIZE size{surface.width(), surface.height()};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    return ::UpdateLayeredWindow(h, nullptr, &at, &size, source, &origin, 0, &blend, ULW_ALPHA) !=
           FALSE;
  }
  HDC dc = ::GetDC(h);
  if (!dc) return false;
  const BOOL ok = ::BitBlt(dc, region.left, region.top, region.width(), region.height(), source,
                           region.left, region.top, SRCCOPY);
  ::ReleaseDC(h, dc);
  return ok != FALSE;
}

namespace {

// `width` × `height` pixels of a device context from (x, y), opaque.
Pixmap CopyFromDc(HDC source, int x, int y, int width, int height) {
  auto surface = CreateSurface(width, height);
  HDC target = surface ? static_cast<HDC>(surface->NativeContext()) : nullptr;
  if (!target || !::BitBlt(target, 0, 0, width, height, source, x, y, SRCCOPY | CAPTUREBLT))
    return {};
  Pixmap out = surface->Snapshot();
  // The screen keeps no alpha of its own.
  for (uint32_t& px : out.pixels) px |= 0xFF000000;
  return out;
}

}  // namespace

Pixmap CaptureWindowPixels(WindowHandle window) {
  HWND h = H(window);
  RECT client{};
  if (!::GetClientRect(h, &client) || client.right <= 0 || client.bottom <= 0) return {};
  HDC dc = ::GetDC(h);
  if (!dc) return {};
  Pixmap out = CopyFromDc(dc, 0, 0, client.right, client.bottom);
  ::ReleaseDC(h, dc);
  return out;
}

Pixmap CaptureScreen() {
  const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN), y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
            height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) return {};
  HDC screen = ::GetDC(nullptr);
  if (!screen) return {};
  Pixmap out = CopyFromDc(screen, x, y, width, height);
  ::ReleaseDC(nullptr, screen);
  return out;
}

Rect WindowRect(WindowHandle window) {
  HWND h = H(window);
  RECT r{};
  if (!::GetWindowRect(h, &r)) return {};
  if (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)
    ::MapWindowPoints(nullptr, ::GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return FromRect(r);
}

Size ClientSize(WindowHandle window) {
  RECT r{};
  if (!::GetClientRect(H(window), &r)) return {};
  return Size{r.right, r.bottom};
}

Point ClientToScreen(WindowHandle window, Point p) {
  POINT pt{p.x, p.y};
  ::ClientToScreen(H(window), &pt);
  return Point{pt.x, pt.y};
}

bool MoveAppWindow(WindowHandle window, const Rect& rect) {
  return ::SetWindowPos(H(window), nullptr, rect.left, rect.top, rect.width(), rect.height(),
                        SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool ShowAppWindow(WindowHandle window, bool show, bool activate) {
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  if (!activate || !show) flags |= SWP_NOACTIVATE;
  return ::SetWindowPos(H(window), nullptr, 0, 0, 0, 0, flags) != FALSE;
}

bool SetWindowTopmost(WindowHandle window, bool topmost) {
  return ::SetWindowPos(H(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
}

bool IsWindowShown(WindowHandle window) { return ::IsWindowVisible(H(window)) != FALSE; }

bool EnableAppWindow(WindowHandle window, bool enable) {
  if (!::IsWindow(H(window))) return false;
  ::EnableWindow(H(window), enable);
  return true;
}

bool IsAppWindowEnabled(WindowHandle window) { return ::IsWindowEnabled(H(window)) != FALSE; }

WindowHandle ParentWindow(WindowHandle window) {
  HWND h = H(window);
  return Handle((::GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h)
                                                            : ::GetWindow(h, GW_OWNER));
}

WindowHandle ChildWindowById(WindowHandle parent, uint32_t id) {
  return Handle(::GetDlgItem(H(parent), static_cast<int>(id)));
}

uint32_t WindowControlId(WindowHandle window) {
  HWND h = H(window);
  // GetDlgCtrlID's answer: a child's id is its GWLP_ID word.
  if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) return 0;
  return static_cast<uint32_t>(::GetWindowLongW(h, GWL_ID));
}

uint32_t WindowStyle(WindowHandle window) {
  return static_cast<uint32_t>(::GetWindowLongW(H(window), GWL_STYLE));
}

uint32_t WindowExStyle(WindowHandle window) {
  return static_cast<uint32_t>(::GetWindowLongW(H(window), GWL_EXSTYLE));
}

std::u16string WindowTitle(WindowHandle window) {
  wchar_t buffer[512];
  const int n = ::GetWindowTextW(H(window), buffer, 512);
  return win::U(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

WindowHandle SetMouseCapture(WindowHandle window) { return Handle(::SetCapture(H(window))); }
void ReleaseMouseCapture() { ::ReleaseCapture(); }
WindowHandle MouseCaptureWindow() { return Handle(::GetCapture()); }

bool TrackMouseLeave(WindowHandle window) {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = H(window);
  return ::TrackMouseEvent(&track) != FALSE;
}

Point CursorPosition() {
  POINT p{};
  ::GetCursorPos(&p);
  return Point{p.x, p.y};
}

void SetCursorShape(CursorShape shape) {
  LPCWSTR id = IDC_ARROW;
  switch (shape) {
    case CursorShape::kHand:
      id = IDC_HAND;
      break;
    case CursorShape::kIBeam:
      id = IDC_IBEAM;
      break;
    case CursorShape::kSizeWE:
      id = IDC_SIZEWE;
      break;
    case CursorShape::kSizeNS:
      id = IDC_SIZENS;
      break;
    case CursorShape::kSizeNWSE:
      id = IDC_SIZENWSE;
      break;
    case CursorShape::kSizeNESW:
      id = IDC_SIZENESW;
      break;
    case CursorShape::kArrow:
      break;
  }
  ::SetCursor(::LoadCursorW(nullptr, id));
}

WindowHandle SetFocusWindow(WindowHandle window) { return Handle(::SetFocus(H(window))); }
WindowHandle FocusWindow() { return Handle(::GetFocus()); }
WindowHandle ActiveWindow() { return Handle(::GetActiveWindow()); }

bool BringToForeground(WindowHandle window) {
  HWND h = H(window);
  HWND foreground = ::GetForegroundWindow();
  const DWORD self = ::GetCurrentThreadId();
  const DWORD other = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  const bool attached = other && other != self && ::AttachThreadInput(self, other, TRUE);
  ::BringWindowToTop(h);
  const BOOL ok = ::SetForegroundWindow(h);
  if (attached) ::AttachThreadInput(self, other, FALSE);
  return ok != FALSE;
}

uint32_t ForegroundLockTimeout() {
  DWORD value = 0;
  ::SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
  return value;
}

bool SetForegroundLockTimeout(uint32_t milliseconds) {
  return ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(milliseconds)),
                                 0) != FALSE;
}

Rect WorkArea() {
  RECT r{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return FromRect(r);
}

uint32_t RegisterMessageName(std::u16string_view name) {
  return name.empty() ? 0 : ::RegisterWindowMessageW(win::W(name).c_str());
}

WindowHandle CreateEditWindow(WindowHandle parent, uint32_t id, const Rect& rect, uint32_t limit,
                              const EditLook& look) {
  HWND edit = ::CreateWindowExW(
      0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, rect.left, rect.top,
      rect.width(), rect.height(), H(parent), reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
      ::GetModuleHandleW(nullptr), nullptr);
  if (!edit) return 0;
  ::SendMessageW(edit, EM_LIMITTEXT, limit, 0);
  auto* s = new EditState;
  s->text = Rgb(look.textColor);
  s->background = Rgb(look.background);
  s->brush = ::CreateSolidBrush(s->background);
  // The font the caller names (the framework's default font; without a
  // face, GDI's choice).
  const FontSpec& f = look.font;
  s->font = ::CreateFontW(f.height, 0, 0, 0, f.weight, f.italic, f.underline, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          static_cast<BYTE>(f.quality), DEFAULT_PITCH, win::W(f.face).c_str());
  if (!::SetPropW(edit, kEditStateProp, s)) {
    if (s->brush) ::DeleteObject(s->brush);
    if (s->font) ::DeleteObject(s->font);
    delete s;
    return Handle(edit);
  }
  if (s->font) ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), FALSE);
  ::SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(std::max(0, look.leftInset), 0));
  s->original = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProcedure)));
  if (!s->original) {
    // It could not be subclassed: it keeps the system's look.
    ::RemovePropW(edit, kEditStateProp);
    ::SendMessageW(edit, WM_SETFONT, 0, FALSE);
    if (s->brush) ::DeleteObject(s->brush);
    if (s->font) ::DeleteObject(s->font);
    delete s;
    return Handle(edit);
  }
  // The frame again, now that the line is centred.
  ::SetWindowPos(edit, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return Handle(edit);
}

bool IsKeyDown(uint32_t virtualKey) {
  return (::GetKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}

bool SetWindowTitle(WindowHandle window, std::u16string_view title) {
  return ::SetWindowTextW(H(window), win::W(title).c_str()) != FALSE;
}

bool SetWindowIconFile(WindowHandle window, std::u16string_view path) {
  const std::wstring file = win::W(path);
  // The icons live as long as the process: a window sets its icon once.
  auto load = [&](int size) {
    return static_cast<HICON>(::LoadImageW(nullptr, file.c_str(), IMAGE_ICON,
                                           ::GetSystemMetrics(size), ::GetSystemMetrics(size + 1),
                                           LR_LOADFROMFILE));
  };
  HICON big = load(SM_CXICON), small = load(SM_CXSMICON);
  if (!big || !small) {
    if (big) ::DestroyIcon(big);
    if (small) ::DestroyIcon(small);
    return false;
  }
  ::SendMessageW(H(window), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(H(window), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  return true;
}

WindowHandle CreateTooltip(WindowHandle owner) {
  INITCOMMONCONTROLSEX init{sizeof(init), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&init);
  HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, H(owner), nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
  if (!tip) return 0;
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V1_SIZE;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = H(owner);
  tool.uId = reinterpret_cast<UINT_PTR>(H(owner));
  tool.lpszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return Handle(tip);
}

bool SetTooltipText(WindowHandle tooltip, WindowHandle owner, std::u16string_view text) {
  if (!::IsWindow(H(tooltip))) return false;
  std::wstring copy = win::W(text);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V1_SIZE;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = H(owner);
  tool.uId = reinterpret_cast<UINT_PTR>(H(owner));
  tool.lpszText = copy.data();
  ::SendMessageW(H(tooltip), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  return true;
}

void RelayTooltipEvent(WindowHandle tooltip, const WindowMessage& message) {
  if (!tooltip) return;
  MSG msg = ToMsg(message);
  ::SendMessageW(H(tooltip), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

}  // namespace platform
