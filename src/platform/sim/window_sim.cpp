// The simulated machine's window manager: a table of windows, one queue per
// thread, timers on the monotonic clock, invalid rectangles, the pointer and
// keyboard as test scripts drive them, and each window's last presented
// picture. Procedures are always called without the manager's lock held, so
// they may call back.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/image.h"
#include "platform/module_resource.h"
#include "platform/screen.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/tray_state.h"
#include "platform/sim/ui_script.h"
#include "platform/sim/window_state.h"
#include "platform/window.h"

namespace platform {
namespace {

struct Timer {
  uint32_t period_ms = 0;
  uint64_t due_ms = 0;
};

struct Window {
  std::thread::id thread;
  WindowProc proc;
  std::u16string title;
  std::u16string iconFile;
  uint32_t style = 0, exStyle = 0;
  Rect rect;      // screen (a child: parent's client)
  Rect restored;  // before maximizing
  Rect invalid;
  WindowHandle parent = 0;
  uint32_t controlId = 0;
  bool visible = false;
  bool enabled = true;
  uint64_t z = 0;
  std::map<uintptr_t, Timer> timers;
  Pixmap picture;
  bool layered = false;
  uint8_t alpha = 255;
  bool tooltip = false;
  std::u16string tipText;
  bool edit = false;
  FontSpec editFont;  // what an edit box was made with
};

struct Queue {
  std::deque<WindowMessage> posted;
  bool quit = false;
  int quitCode = 0;
};

struct Manager {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<WindowHandle, Window> windows;
  std::map<std::thread::id, Queue> queues;
  std::map<std::thread::id, sim::UiScript*> scripts;
  WindowHandle next = 0x10010;
  uint64_t nextZ = 1;
  // Input.
  Point cursor{640, 400};
  bool leftDown = false;
  WindowHandle capture = 0, tracked = 0, focus = 0, active = 0;
  WindowHandle lastPressWindow = 0;
  uint64_t lastPressMs = 0;
  Point lastPressAt;
  WindowHandle dragging = 0;
  Point dragAnchor, dragOrigin;
  CursorShape cursorShape = CursorShape::kArrow;
  uint32_t foregroundLock = 200000;
  Size screen{1280, 800};
  Rect workArea{0, 0, 1280, 760};
  std::map<std::u16string, uint32_t> names;
  // Keys down as of the key messages taken from the queues so far (as
  // GetKeyState answers).
  std::set<uint32_t> keysDown;
};

Manager& M() {
  static Manager manager;
  return manager;
}

thread_local bool t_direct = false;

// How long GetWindowMessage waits for another thread's post when nothing else
// can bring work (a manual clock stands still, or the script is used up).
constexpr auto kIdleWait = std::chrono::seconds(2);
constexpr auto kDryScriptWait = std::chrono::milliseconds(250);

bool IsMouseMessage(uint32_t m) { return m >= kWmMouseMove && m <= kWmMouseWheel; }

// A key message taken from a queue changes the keys that count as down.
void TrackKeyLocked(Manager& m, const WindowMessage& msg) {
  if (msg.message == kWmKeyDown) m.keysDown.insert(static_cast<uint32_t>(msg.wparam));
  if (msg.message == kWmKeyUp) m.keysDown.erase(static_cast<uint32_t>(msg.wparam));
}

// The next message of `thread` by the system's order (posted, quit, paint,
// timer), with the manager locked; taken when `remove`. 1 message, 0 quit,
// -1 none.
int NextLocked(Manager& m, std::thread::id thread, WindowMessage& out, bool remove) {
  Queue& q = m.queues[thread];
  if (!q.posted.empty()) {
    out = q.posted.front();
    if (remove) q.posted.pop_front();
    return 1;
  }
  if (q.quit) {
    out = WindowMessage{0, kWmQuit, static_cast<uintptr_t>(q.quitCode), 0};
    if (remove) q.quit = false;
    return 0;
  }
  for (const auto& [handle, w] : m.windows) {
    if (w.thread == thread && !w.invalid.empty()) {
      out = WindowMessage{handle, kWmPaint, 0, 0};
      return 1;
    }
  }
  const uint64_t now = MonotonicMilliseconds();
  WindowHandle due_window = 0;
  uintptr_t due_id = 0;
  uint64_t due_at = UINT64_MAX;
  for (const auto& [handle, w] : m.windows) {
    if (w.thread != thread) continue;
    for (const auto& [id, t] : w.timers) {
      if (t.due_ms <= now && t.due_ms < due_at) {
        due_window = handle, due_id = id, due_at = t.due_ms;
      }
    }
  }
  if (due_window == 0) return -1;
  out = WindowMessage{due_window, kWmTimer, due_id, 0};
  if (remove) {
    Timer& t = m.windows[due_window].timers[due_id];
    t.due_ms = now + t.period_ms;
  }
  return 1;
}

// When this thread's next timer falls due, or UINT64_MAX.
uint64_t NextDueLocked(const Manager& m, std::thread::id thread) {
  uint64_t due = UINT64_MAX;
  for (const auto& [handle, w] : m.windows)
    if (w.thread == thread)
      for (const auto& [id, t] : w.timers) due = std::min(due, t.due_ms);
  return due;
}

Window* FindLocked(Manager& m, WindowHandle h) {
  auto it = m.windows.find(h);
  return it == m.windows.end() ? nullptr : &it->second;
}

Point ScreenOriginLocked(Manager& m, WindowHandle h) {
  Point p{0, 0};
  for (Window* w = FindLocked(m, h); w;
       w = (w->style & kWsChild) ? FindLocked(m, w->parent) : nullptr) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

bool ShownLocked(Manager& m, WindowHandle h) {
  for (Window* w = FindLocked(m, h); w;
       w = (w->style & kWsChild) ? FindLocked(m, w->parent) : nullptr)
    if (!w->visible) return false;
  return FindLocked(m, h) != nullptr;
}

WindowHandle TopLevelLocked(Manager& m, WindowHandle h) {
  while (Window* w = FindLocked(m, h)) {
    if (!(w->style & kWsChild)) return h;
    h = w->parent;
  }
  return 0;
}

// The deepest shown window under a screen point (top-level windows by z,
// children last made on top), tooltips excluded.
WindowHandle WindowAtLocked(Manager& m, Point p) {
  WindowHandle best = 0;
  uint64_t bestZ = 0;
  for (const auto& [h, w] : m.windows) {
    if ((w.style & kWsChild) || !w.visible || w.tooltip || (w.exStyle & kWsExTransparent)) continue;
    if (w.rect.Contains(p) && w.z >= bestZ) best = h, bestZ = w.z;
  }
  for (bool descended = true; best && descended;) {
    descended = false;
    const Point origin = ScreenOriginLocked(m, best);
    for (auto it = m.windows.rbegin(); it != m.windows.rend(); ++it) {
      const Window& c = it->second;
      if (c.parent != best || !(c.style & kWsChild) || !c.visible) continue;
      const Rect r = c.rect.Offset(origin.x, origin.y);
      if (r.Contains(p)) {
        best = it->first;
        descended = true;
        break;
      }
    }
  }
  return best;
}

bool EnabledLocked(Manager& m, WindowHandle h) {
  for (Window* w = FindLocked(m, h); w;
       w = (w->style & kWsChild) ? FindLocked(m, w->parent) : nullptr)
    if (!w->enabled) return false;
  return true;
}

void PostLocked(Manager& m, WindowHandle h, uint32_t msg, uintptr_t wp, intptr_t lp) {
  Window* w = FindLocked(m, h);
  if (!w) return;
  m.queues[w->thread].posted.push_back({h, msg, wp, lp});
  m.changed.notify_all();
}

// Posts WM_MOUSELEAVE when the pointer is no longer over the tracked window
// (which does not hear of it while it holds the capture).
void CheckLeaveLocked(Manager& m) {
  if (!m.tracked || m.capture == m.tracked) return;
  if (!FindLocked(m, m.tracked)) {
    m.tracked = 0;
    return;
  }
  if (WindowAtLocked(m, m.cursor) != m.tracked) {
    PostLocked(m, m.tracked, kWmMouseLeave, 0, 0);
    m.tracked = 0;
  }
}

// The window the pointer's messages go to now, and the point in its client
// coordinates.
WindowHandle MouseTargetLocked(Manager& m, Point& client) {
  WindowHandle h = m.capture ? m.capture : WindowAtLocked(m, m.cursor);
  if (!h || (!m.capture && !EnabledLocked(m, h))) return 0;
  const Point o = ScreenOriginLocked(m, h);
  client = Point{m.cursor.x - o.x, m.cursor.y - o.y};
  return h;
}

intptr_t CallProc(WindowHandle window, const WindowProc& proc, uint32_t message, uintptr_t wparam,
                  intptr_t lparam, bool direct) {
  const bool saved = t_direct;
  t_direct = direct;
  const intptr_t r = proc ? proc(window, message, wparam, lparam)
                          : DefaultWindowProc(window, message, wparam, lparam);
  t_direct = saved;
  return r;
}

// What the system does when a mouse message is taken from the queue: asks
// the window what is under the pointer and lets it set the cursor.
void BeforeMouseMessage(const WindowMessage& msg) {
  if (!IsMouseMessage(msg.message) || msg.message == kWmMouseWheel) return;
  Manager& m = M();
  Point cursor;
  {
    std::lock_guard lock(m.mutex);
    if (m.capture) return;
    cursor = m.cursor;
  }
  const intptr_t hit = SendWindowMessage(msg.window, kWmNcHitTest, 0, PackPoint(cursor));
  SendWindowMessage(msg.window, kWmSetCursor, msg.window,
                    static_cast<intptr_t>((static_cast<uint32_t>(msg.message) << 16) |
                                          (static_cast<uint32_t>(hit) & 0xFFFF)));
}

// A window's field read under the lock, or `fallback` for an unknown window.
template <typename T, typename Read>
T ReadWindow(WindowHandle h, T fallback, Read read) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const Window* w = FindLocked(m, h);
  return w ? read(*w) : fallback;
}

// A field of the manager read under the lock.
template <typename Read>
auto ReadManager(Read read) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  return read(m);
}

}  // namespace

// --- windows -------------------------------------------------------------

WindowHandle CreateAppWindow(const WindowSpec& spec) {
  Manager& m = M();
  WindowHandle handle;
  {
    std::lock_guard lock(m.mutex);
    if (spec.parent && !m.windows.count(spec.parent)) return 0;
    handle = m.next;
    m.next += 4;
    Window& w = m.windows[handle];
    w.thread = std::this_thread::get_id();
    w.proc = spec.proc;
    w.title = spec.title;
    w.style = spec.style & ~kWsVisible;
    w.exStyle = spec.exStyle;
    w.rect = spec.rect;
    w.parent = spec.parent;
    w.controlId = spec.controlId;
    w.enabled = !(spec.style & kWsDisabled);
    w.z = m.nextZ++;
  }
  if (SendWindowMessage(handle, kWmCreate, 0, 0) == -1) {
    DestroyAppWindow(handle);
    return 0;
  }
  if (spec.style & kWsVisible) ShowAppWindow(handle, true, false);
  return handle;
}

bool DestroyAppWindow(WindowHandle window) {
  Manager& m = M();
  std::vector<WindowHandle> children;
  {
    std::lock_guard lock(m.mutex);
    auto it = m.windows.find(window);
    if (it == m.windows.end() || it->second.thread != std::this_thread::get_id()) return false;
    for (const auto& [handle, w] : m.windows)
      if (w.parent == window) children.push_back(handle);
  }
  // The window hears of it first, then its children and owned windows go.
  SendWindowMessage(window, kWmDestroy, 0, 0);
  for (WindowHandle child : children) DestroyAppWindow(child);
  std::lock_guard lock(m.mutex);
  m.windows.erase(window);
  for (auto& [thread, q] : m.queues)
    std::erase_if(q.posted, [&](const WindowMessage& msg) { return msg.window == window; });
  for (WindowHandle* h :
       {&m.capture, &m.tracked, &m.focus, &m.active, &m.dragging, &m.lastPressWindow})
    if (*h == window) *h = 0;
  return true;
}

bool IsAppWindow(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  return m.windows.count(window) != 0;
}

// --- messages ------------------------------------------------------------

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  if (!m.windows.count(window)) return false;
  PostLocked(m, window, message, wparam, lparam);
  return true;
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam) {
  Manager& m = M();
  WindowProc proc;
  {
    std::lock_guard lock(m.mutex);
    auto it = m.windows.find(window);
    if (it == m.windows.end() || it->second.thread != std::this_thread::get_id()) return 0;
    proc = it->second.proc;
  }
  return CallProc(window, proc, message, wparam, lparam, true);
}

bool CurrentMessageIsDirect() { return t_direct; }

void PostQuit(int code) {
  Manager& m = M();
  {
    std::lock_guard lock(m.mutex);
    Queue& q = m.queues[std::this_thread::get_id()];
    q.quit = true;
    q.quitCode = code;
  }
  m.changed.notify_all();
}

int GetWindowMessage(WindowMessage& out) {
  Manager& m = M();
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(m.mutex);
  while (true) {
    const int r = NextLocked(m, self, out, true);
    if (r >= 0) {
      if (r == 1) TrackKeyLocked(m, out);
      lock.unlock();
      if (r == 1) BeforeMouseMessage(out);
      return r;
    }
    auto script = m.scripts.find(self);
    if (script != m.scripts.end()) {
      if (auto step = script->second->TakeStep()) {
        lock.unlock();
        step();
        lock.lock();
        continue;
      }
      script->second->MarkDry();
    }
    const uint64_t due = NextDueLocked(m, self);
    const bool stuck = sim::ManualClockActive() || script != m.scripts.end();
    if (stuck) {
      // Time stands still or the test's input is used up: only another
      // thread's post (or a timer due within the wait) can bring work.
      const size_t before = m.queues[self].posted.size();
      // A script that ran dry expects nothing more: a short grace only.
      auto wait = std::chrono::milliseconds(script != m.scripts.end() ? kDryScriptWait : kIdleWait);
      const uint64_t now = MonotonicMilliseconds();
      if (!sim::ManualClockActive() && due != UINT64_MAX)
        wait = std::min(wait, std::chrono::milliseconds(due > now ? due - now : 0));
      m.changed.wait_for(lock, wait);
      if (m.queues[self].posted.size() == before && !m.queues[self].quit &&
          NextLocked(m, self, out, false) < 0)
        return -1;
      continue;
    }
    if (due == UINT64_MAX) {
      m.changed.wait(lock);
    } else {
      const uint64_t now = MonotonicMilliseconds();
      if (due > now) m.changed.wait_for(lock, std::chrono::milliseconds(due - now));
    }
  }
}

bool PeekWindowMessage(WindowMessage& out, bool remove) {
  Manager& m = M();
  int r;
  {
    std::lock_guard lock(m.mutex);
    r = NextLocked(m, std::this_thread::get_id(), out, remove);
    if (r == 1 && remove) TrackKeyLocked(m, out);
  }
  if (r == 1 && remove) BeforeMouseMessage(out);
  return r >= 0;
}

bool QuitPending() {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const Queue& q = m.queues[std::this_thread::get_id()];
  return q.quit || std::any_of(q.posted.begin(), q.posted.end(),
                               [](const WindowMessage& w) { return w.message == kWmQuit; });
}

void TranslateWindowMessage(const WindowMessage& message) {
  if (message.message != kWmKeyDown) return;
  const uint32_t vk = static_cast<uint32_t>(message.wparam);
  if (vk == kVkReturn || vk == kVkEscape || vk == 0x08 || vk == 0x09)
    PostWindowMessage(message.window, kWmChar, vk, 1);
}

bool HandleDialogMessage(WindowHandle dialog, const WindowMessage& message) {
  if (message.message != kWmKeyDown || !IsAppWindow(dialog)) return false;
  // A window that wants every key (DLGC_WANTALLKEYS) keeps them.
  if (SendWindowMessage(message.window, kWmGetDlgCode, message.wparam, 0) & 0x4) return false;
  if (message.wparam == kVkReturn)
    SendWindowMessage(dialog, kWmCommand, kIdOk, 0);
  else if (message.wparam == kVkEscape)
    SendWindowMessage(dialog, kWmCommand, kIdCancel, 0);
  else
    return false;
  return true;
}

intptr_t DispatchWindowMessage(const WindowMessage& message) {
  if (message.window == 0) return 0;
  Manager& m = M();
  WindowProc proc;
  {
    std::lock_guard lock(m.mutex);
    auto it = m.windows.find(message.window);
    if (it == m.windows.end() || it->second.thread != std::this_thread::get_id()) return 0;
    proc = it->second.proc;
  }
  return CallProc(message.window, proc, message.message, message.wparam, message.lparam, false);
}

intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam) {
  Manager& m = M();
  switch (message) {
    case kWmPaint:
      ValidateWindow(window);
      return 0;
    case kWmClose:
      DestroyAppWindow(window);
      return 0;
    case kWmNcHitTest:
      return kHtClient;
    case kWmSetCursor: {
      // As the system does: a child lets its parent decide first; then the
      // window under the pointer (wparam) gets its class's cursor, an edit
      // box the I-beam.
      WindowHandle parent = 0;
      {
        std::lock_guard lock(m.mutex);
        if (const Window* w = FindLocked(m, window); w && (w->style & kWsChild)) parent = w->parent;
      }
      if (parent && SendWindowMessage(parent, kWmSetCursor, wparam, lparam)) return 1;
      if ((static_cast<uint32_t>(lparam) & 0xFFFF) != kHtClient) return 0;
      bool edit = false;
      {
        std::lock_guard lock(m.mutex);
        const Window* under = FindLocked(m, static_cast<WindowHandle>(wparam));
        edit = under && under->edit;
      }
      SetCursorShape(edit ? CursorShape::kIBeam : CursorShape::kArrow);
      return 1;
    }
    case kWmSysKeyDown: {
      // Alt+F4 closes the top-level window the key arrived in.
      if (wparam != kVkF4 || !(lparam & kKeyAltDown)) return 0;
      WindowHandle top = 0;
      {
        std::lock_guard lock(m.mutex);
        top = TopLevelLocked(m, window);
      }
      if (top) PostWindowMessage(top, kWmSysCommand, kScClose, 0);
      return 0;
    }
    case kWmSysCommand: {
      const uint32_t command = static_cast<uint32_t>(wparam) & 0xFFF0;
      if (command == kScMove) {
        std::lock_guard lock(m.mutex);
        if (m.leftDown) {
          m.dragging = TopLevelLocked(m, window);
          m.dragAnchor = m.cursor;
          if (Window* w = FindLocked(m, m.dragging))
            m.dragOrigin = Point{w->rect.left, w->rect.top};
        }
        return 0;
      }
      if (command == kScMaximize || command == kScRestore) {
        Rect target;
        {
          std::lock_guard lock(m.mutex);
          Window* w = FindLocked(m, window);
          if (!w) return 0;
          const bool maximize = command == kScMaximize;
          if (maximize == ((w->style & kWsMaximize) != 0)) return 0;
          if (maximize) {
            w->restored = w->rect;
            w->style |= kWsMaximize;
            target = m.workArea;
          } else {
            w->style &= ~kWsMaximize;
            target = w->restored;
          }
        }
        MoveAppWindow(window, target);
        return 0;
      }
      if (command == kScClose) SendWindowMessage(window, kWmClose, 0, 0);
      return 0;
    }
    default:
      return 0;
  }
}

// --- timers and painting ---------------------------------------------------

bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) {
  Manager& m = M();
  {
    std::lock_guard lock(m.mutex);
    auto it = m.windows.find(window);
    if (it == m.windows.end()) return false;
    const uint32_t period = std::max<uint32_t>(milliseconds, 10);
    it->second.timers[id] = Timer{period, MonotonicMilliseconds() + period};
  }
  m.changed.notify_all();
  return true;
}

bool KillWindowTimer(WindowHandle window, uintptr_t id) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  auto it = m.windows.find(window);
  return it != m.windows.end() && it->second.timers.erase(id) != 0;
}

void InvalidateWindow(WindowHandle window, const Rect* rect) {
  Manager& m = M();
  {
    std::lock_guard lock(m.mutex);
    Window* w = FindLocked(m, window);
    if (!w) return;
    const Rect client{0, 0, w->rect.width(), w->rect.height()};
    const Rect add = rect ? rect->Intersect(client) : client;
    if (add.empty()) return;
    w->invalid = w->invalid.Union(add);
  }
  m.changed.notify_all();
}

Rect ValidateWindow(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, window);
  if (!w) return {};
  const Rect invalid = w->invalid;
  w->invalid = {};
  return invalid;
}

bool PresentSurface(WindowHandle window, Surface& surface, const Rect& region, bool layered,
                    uint8_t alpha) {
  const Pixmap shot = surface.Snapshot();
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, window);
  if (!w) return false;
  const int cw = w->rect.width(), ch = w->rect.height();
  if (w->picture.width != cw || w->picture.height != ch) {
    w->picture.width = cw;
    w->picture.height = ch;
    w->picture.pixels.assign(static_cast<size_t>(std::max(0, cw)) * std::max(0, ch), 0);
  }
  w->layered = layered;
  w->alpha = alpha;
  Rect r = layered ? Rect{0, 0, cw, ch} : region;
  r = r.Intersect(Rect{0, 0, std::min(cw, shot.width), std::min(ch, shot.height)});
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      w->picture.pixels[static_cast<size_t>(y) * cw + x] = shot.At(x, y);
  return true;
}

Pixmap CaptureWindowPixels(WindowHandle window) {
  return ReadWindow(window, Pixmap{}, [](const Window& w) { return w.picture; });
}

// --- position and state ------------------------------------------------------

Rect WindowRect(WindowHandle window) {
  return ReadWindow(window, Rect{}, [](const Window& w) { return w.rect; });
}

Size ClientSize(WindowHandle window) {
  const Rect r = WindowRect(window);
  return Size{r.width(), r.height()};
}

Point ClientToScreen(WindowHandle window, Point p) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const Point o = ScreenOriginLocked(m, window);
  return Point{p.x + o.x, p.y + o.y};
}

bool MoveAppWindow(WindowHandle window, const Rect& rect) {
  Manager& m = M();
  bool resized;
  {
    std::lock_guard lock(m.mutex);
    Window* w = FindLocked(m, window);
    if (!w || w->thread != std::this_thread::get_id()) return false;
    resized = w->rect.width() != rect.width() || w->rect.height() != rect.height();
    w->rect = rect;
    if (resized) w->invalid = Rect{0, 0, rect.width(), rect.height()};
  }
  SendWindowMessage(window, kWmMove, 0, PackPoint(Point{rect.left, rect.top}));
  if (resized) {
    const uint32_t kind = (WindowStyle(window) & kWsMaximize) ? kSizeMaximized : kSizeRestored;
    SendWindowMessage(window, kWmSize, kind, PackPoint(Point{rect.width(), rect.height()}));
  }
  return true;
}

bool ShowAppWindow(WindowHandle window, bool show, bool activate) {
  Manager& m = M();
  bool changed;
  {
    std::lock_guard lock(m.mutex);
    Window* w = FindLocked(m, window);
    if (!w || w->thread != std::this_thread::get_id()) return false;
    changed = w->visible != show;
    w->visible = show;
    if (show && changed) w->invalid = Rect{0, 0, w->rect.width(), w->rect.height()};
  }
  if (changed) SendWindowMessage(window, kWmShowWindow, show ? 1 : 0, 0);
  if (show && activate) BringToForeground(window);
  if (show && changed) {
    // A window that appears under the pointer hears of it at once.
    std::lock_guard lock(m.mutex);
    Point client;
    if (WindowHandle h = MouseTargetLocked(m, client);
        h && TopLevelLocked(m, h) == TopLevelLocked(m, window))
      PostLocked(m, h, kWmMouseMove, m.leftDown ? 1 : 0, PackPoint(client));
  }
  if (!show) {
    std::lock_guard lock(m.mutex);
    if (m.active == window) m.active = 0;
    CheckLeaveLocked(m);
  }
  return true;
}

bool SetWindowTopmost(WindowHandle window, bool topmost) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, window);
  if (!w || (w->style & kWsChild)) return false;
  w->exStyle = topmost ? (w->exStyle | kWsExTopmost) : (w->exStyle & ~kWsExTopmost);
  return true;
}

bool IsWindowShown(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  return ShownLocked(m, window);
}

bool EnableAppWindow(WindowHandle window, bool enable) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, window);
  if (!w) return false;
  w->enabled = enable;
  if (enable)
    w->style &= ~kWsDisabled;
  else
    w->style |= kWsDisabled;
  return true;
}

bool IsAppWindowEnabled(WindowHandle window) {
  return ReadWindow(window, false, [](const Window& w) { return w.enabled; });
}

WindowHandle ParentWindow(WindowHandle window) {
  return ReadWindow(window, WindowHandle{0}, [](const Window& w) { return w.parent; });
}

WindowHandle ChildWindowById(WindowHandle parent, uint32_t id) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  for (const auto& [h, w] : m.windows)
    if (w.parent == parent && (w.style & kWsChild) && w.controlId == id) return h;
  return 0;
}

uint32_t WindowStyle(WindowHandle window) {
  return ReadWindow(window, 0u,
                    [](const Window& w) { return w.style | (w.visible ? kWsVisible : 0); });
}

uint32_t WindowControlId(WindowHandle window) {
  return ReadWindow(window, 0u,
                    [](const Window& w) { return (w.style & kWsChild) ? w.controlId : 0u; });
}

uint32_t WindowExStyle(WindowHandle window) {
  return ReadWindow(window, 0u, [](const Window& w) { return w.exStyle; });
}

std::u16string WindowTitle(WindowHandle window) {
  return ReadWindow(window, std::u16string(), [](const Window& w) { return w.title; });
}

// --- mouse, focus, activation ------------------------------------------------

WindowHandle SetMouseCapture(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const WindowHandle previous = m.capture;
  if (FindLocked(m, window)) m.capture = window;
  return previous;
}

void ReleaseMouseCapture() {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  m.capture = 0;
  CheckLeaveLocked(m);
}

WindowHandle MouseCaptureWindow() {
  return ReadManager([](const Manager& m) { return m.capture; });
}

bool TrackMouseLeave(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  if (!FindLocked(m, window)) return false;
  m.tracked = window;
  CheckLeaveLocked(m);
  return true;
}

Point CursorPosition() {
  return ReadManager([](const Manager& m) { return m.cursor; });
}

void SetCursorShape(CursorShape shape) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  m.cursorShape = shape;
}

WindowHandle SetFocusWindow(WindowHandle window) {
  Manager& m = M();
  WindowHandle previous;
  {
    std::lock_guard lock(m.mutex);
    previous = m.focus;
    if (window && !FindLocked(m, window)) return previous;
    if (previous == window) return previous;
    m.focus = window;
  }
  if (previous) SendWindowMessage(previous, kWmKillFocus, window, 0);
  if (window) SendWindowMessage(window, kWmSetFocus, previous, 0);
  return previous;
}

WindowHandle FocusWindow() {
  return ReadManager([](const Manager& m) { return m.focus; });
}

WindowHandle ActiveWindow() {
  return ReadManager([](const Manager& m) { return m.active; });
}

bool BringToForeground(WindowHandle window) {
  Manager& m = M();
  WindowHandle previous;
  {
    std::lock_guard lock(m.mutex);
    const WindowHandle top = TopLevelLocked(m, window);
    Window* w = FindLocked(m, top);
    if (!w) return false;
    w->z = m.nextZ++;
    previous = m.active;
    m.active = top;
    window = top;
  }
  if (previous != window) {
    if (previous) SendWindowMessage(previous, kWmActivate, 0, window);
    SendWindowMessage(window, kWmActivate, 1, previous);
    SetFocusWindow(window);
  }
  return true;
}

uint32_t ForegroundLockTimeout() {
  return ReadManager([](const Manager& m) { return m.foregroundLock; });
}

bool SetForegroundLockTimeout(uint32_t milliseconds) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  m.foregroundLock = milliseconds;
  return true;
}

Rect WorkArea() {
  return ReadManager([](const Manager& m) { return m.workArea; });
}

uint32_t RegisterMessageName(std::u16string_view name) {
  if (name.empty()) return 0;
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  std::u16string key(name);
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  auto [it, added] = m.names.emplace(key, 0);
  if (added) it->second = 0xC000 + static_cast<uint32_t>(m.names.size()) - 1;
  return it->second;
}

// --- the edit box ----------------------------------------------------------

namespace {

// What an edit box keeps besides its text: its look and whether all of its
// text is selected (Ctrl+A; typing then replaces it).
struct EditState {
  EditLook look;
  uint32_t limit = 0;
  bool allSelected = false;
};

// Draws the edit's text as its picture: the background, the text in its
// colour moved by the inset and centred vertically, a selection in white on
// the highlight colour.
void DrawEdit(WindowHandle edit, const EditState& state) {
  const Size size = ClientSize(edit);
  auto surface = CreateSurface(size.width, size.height);
  if (!surface) return;
  Canvas& c = surface->canvas();
  c.FillRect(Rect{0, 0, size.width, size.height}, state.look.background);
  const std::u16string text = WindowTitle(edit);
  // The caller's font (without a face, the system picks one: 宋体 here).
  const FontSpec font = state.look.font.face.empty() ? FontSpec{u"宋体", -12} : state.look.font;
  const Rect area{state.look.leftInset, 0, size.width, size.height};
  TextStyle style;
  style.format = kDtSingleLine | kDtVCenter | kDtNoPrefix;
  style.color = state.look.textColor;
  if (state.allSelected && !text.empty()) {
    const Size extent = c.MeasureText(text, area.width(), font, style.format, false);
    const int top = (size.height - extent.height) / 2;
    c.FillRect(
        Rect{area.left, top, std::min(area.right, area.left + extent.width), top + extent.height},
        0xFF3399FF);
    style.color = 0xFFFFFFFF;
  }
  c.DrawText(text, area, font, style);
  PresentSurface(edit, *surface, Rect{0, 0, size.width, size.height}, false, 255);
}

}  // namespace

WindowHandle CreateEditWindow(WindowHandle parent, uint32_t id, const Rect& rect, uint32_t limit,
                              const EditLook& look) {
  auto state = std::make_shared<EditState>();
  state->look = look;
  state->limit = limit;
  WindowSpec spec;
  spec.style = kWsChild | kWsVisible;
  spec.rect = rect;
  spec.parent = parent;
  spec.controlId = id;
  spec.proc = [state](WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (msg == kWmKeyDown && wp == 'A' && IsKeyDown(kVkControl)) {
      state->allSelected = true;
      InvalidateWindow(w, nullptr);
      return 0;
    }
    if (msg == kWmChar) {
      const char16_t c = static_cast<char16_t>(wp);
      if (c != 0x08 && c < 0x20) return 0;  // Ctrl+A's character and the like
      std::u16string text = state->allSelected ? std::u16string() : WindowTitle(w);
      const bool replaced = state->allSelected;
      state->allSelected = false;
      if (c == 0x08) {
        if (!replaced && !text.empty()) text.pop_back();
      } else if (text.size() < state->limit) {
        text.push_back(c);
      }
      SetWindowTitle(w, text);
      InvalidateWindow(w, nullptr);
      return 0;
    }
    if (msg == kWmPaint) {
      ValidateWindow(w);
      DrawEdit(w, *state);
      return 0;
    }
    return DefaultWindowProc(w, msg, wp, lp);
  };
  const WindowHandle edit = CreateAppWindow(spec);
  if (!edit) return 0;
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, edit);
  w->edit = true;
  w->editFont = look.font;
  return edit;
}

bool IsKeyDown(uint32_t virtualKey) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  return m.keysDown.count(virtualKey) != 0;
}

bool SetWindowIconFile(WindowHandle window, std::u16string_view path) {
  // An icon file starts with its directory: reserved 0, type 1.
  std::string head;
  if (ReadWholeFile(path, head, 1 << 20) != 0 || head.size() < 4 ||
      head.compare(0, 4, std::string("\0\0\1\0", 4)) != 0)
    return false;
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, window);
  if (!w) return false;
  w->iconFile = std::u16string(path);
  return true;
}

bool SetWindowTitle(WindowHandle window, std::u16string_view title) {
  Manager& m = M();
  WindowHandle parent;
  uint32_t id;
  {
    std::lock_guard lock(m.mutex);
    Window* w = FindLocked(m, window);
    if (!w) return false;
    if (w->title == title) return true;
    w->title = std::u16string(title);
    w->invalid = Rect{0, 0, w->rect.width(), w->rect.height()};
    parent = w->edit ? w->parent : 0;
    id = w->controlId;
  }
  m.changed.notify_all();
  // An edit box tells its parent.
  if (parent)
    SendWindowMessage(parent, kWmCommand, id | (kEnChange << 16), static_cast<intptr_t>(window));
  return true;
}

// --- tooltips --------------------------------------------------------------

WindowHandle CreateTooltip(WindowHandle owner) {
  WindowSpec spec;
  spec.style = kWsPopup;
  spec.exStyle = kWsExTopmost | kWsExTransparent;
  spec.parent = owner;
  const WindowHandle tip = CreateAppWindow(spec);
  if (!tip) return 0;
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  FindLocked(m, tip)->tooltip = true;
  return tip;
}

bool SetTooltipText(WindowHandle tooltip, WindowHandle, std::u16string_view text) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Window* w = FindLocked(m, tooltip);
  if (!w || !w->tooltip) return false;
  w->tipText = std::u16string(text);
  return true;
}

void RelayTooltipEvent(WindowHandle, const WindowMessage&) {}

// --- the test's side -----------------------------------------------------------

namespace sim {

UiScript::UiScript() {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  m.scripts[std::this_thread::get_id()] = this;
}

UiScript::~UiScript() {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  for (auto it = m.scripts.begin(); it != m.scripts.end();)
    it = it->second == this ? m.scripts.erase(it) : std::next(it);
}

UiScript* ThreadScript() {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  auto it = m.scripts.find(std::this_thread::get_id());
  return it == m.scripts.end() ? nullptr : it->second;
}

UiScript& UiScript::Move(Point screen) {
  return Move([screen] { return screen; });
}
UiScript& UiScript::Move(PointSource screen) {
  steps_.push_back([screen] { InjectMouseMove(screen()); });
  return *this;
}
UiScript& UiScript::Press() {
  steps_.push_back([] { InjectButton(true, true); });
  return *this;
}
UiScript& UiScript::Release() {
  steps_.push_back([] { InjectButton(true, false); });
  return *this;
}
UiScript& UiScript::RightPress() {
  steps_.push_back([] { InjectButton(false, true); });
  return *this;
}
UiScript& UiScript::RightRelease() {
  steps_.push_back([] { InjectButton(false, false); });
  return *this;
}
UiScript& UiScript::Pause(uint32_t milliseconds) {
  return WaitUntil([] { return false; }, milliseconds);
}
UiScript& UiScript::WaitUntil(std::function<bool()> condition, uint32_t milliseconds) {
  // The step puts itself back in front until its condition holds or its
  // time has come, sleeping a little each turn; the loop handles what
  // arrived in between.
  auto deadline = std::make_shared<uint64_t>(0);
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, deadline, milliseconds, condition = std::move(condition),
           weak = std::weak_ptr<std::function<void()>>(step)] {
    const uint64_t now = MonotonicMilliseconds();
    if (*deadline == 0) *deadline = now + milliseconds;
    if (now >= *deadline || condition()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(10, *deadline - now)));
    if (auto self = weak.lock()) steps_.push_front([self] { (*self)(); });
  };
  steps_.push_back([step] { (*step)(); });
  return *this;
}
UiScript& UiScript::Click(PointSource screen) { return Move(std::move(screen)).Press().Release(); }
UiScript& UiScript::Wheel(int delta) {
  steps_.push_back([delta] { InjectWheel(delta); });
  return *this;
}
UiScript& UiScript::Key(uint32_t virtualKey) {
  steps_.push_back([virtualKey] { InjectKey(virtualKey); });
  return *this;
}
UiScript& UiScript::KeyDown(uint32_t virtualKey) {
  steps_.push_back([virtualKey] { InjectKeyDown(virtualKey); });
  return *this;
}
UiScript& UiScript::KeyUp(uint32_t virtualKey) {
  steps_.push_back([virtualKey] { InjectKeyUp(virtualKey); });
  return *this;
}
UiScript& UiScript::Type(std::u16string text) {
  steps_.push_back([text] {
    for (char16_t c : text) InjectChar(c);
  });
  return *this;
}
UiScript& UiScript::Advance(uint32_t milliseconds) {
  steps_.push_back([milliseconds] {
    // A script that advances time needs a manual clock.
    if (!AdvanceManualClock(milliseconds)) std::abort();
  });
  return *this;
}
UiScript& UiScript::WaitPosted(uint32_t milliseconds) {
  steps_.push_back([milliseconds] {
    Manager& m = M();
    std::unique_lock lock(m.mutex);
    Queue& q = m.queues[std::this_thread::get_id()];
    m.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [&] { return !q.posted.empty() || q.quit; });
  });
  return *this;
}
UiScript& UiScript::Do(std::function<void()> step) {
  steps_.push_back(std::move(step));
  return *this;
}
size_t UiScript::remaining() const { return steps_.size(); }
bool UiScript::ranDry() const { return dry_; }
std::function<void()> UiScript::TakeStep() {
  if (steps_.empty()) return nullptr;
  auto step = std::move(steps_.front());
  steps_.pop_front();
  return step;
}
void UiScript::MarkDry() { dry_ = true; }

void InjectMouseMove(Point screen) {
  Manager& m = M();
  WindowHandle drag = 0;
  Rect to;
  {
    std::lock_guard lock(m.mutex);
    m.cursor = screen;
    if (m.dragging) {
      if (Window* w = FindLocked(m, m.dragging)) {
        drag = m.dragging;
        to = Rect{m.dragOrigin.x + screen.x - m.dragAnchor.x,
                  m.dragOrigin.y + screen.y - m.dragAnchor.y, 0, 0};
        to.right = to.left + w->rect.width();
        to.bottom = to.top + w->rect.height();
      }
    } else {
      Point client;
      if (WindowHandle h = MouseTargetLocked(m, client))
        PostLocked(m, h, kWmMouseMove, m.leftDown ? 1 : 0, PackPoint(client));
    }
    CheckLeaveLocked(m);
  }
  if (drag) MoveAppWindow(drag, to);
}

void InjectButton(bool left, bool down) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  if (left) m.leftDown = down;
  if (left && !down && m.dragging) {  // the move loop takes the release
    m.dragging = 0;
    return;
  }
  Point client;
  const WindowHandle h = MouseTargetLocked(m, client);
  if (!h) return;
  uint32_t msg =
      left ? (down ? kWmLButtonDown : kWmLButtonUp) : (down ? kWmRButtonDown : kWmRButtonUp);
  if (left && down) {
    const uint64_t now = MonotonicMilliseconds();
    if (h == m.lastPressWindow && now - m.lastPressMs <= 500 &&
        std::abs(m.cursor.x - m.lastPressAt.x) <= 2 &&
        std::abs(m.cursor.y - m.lastPressAt.y) <= 2) {
      msg = kWmLButtonDblClk;
      m.lastPressWindow = 0;
    } else {
      m.lastPressWindow = h, m.lastPressMs = now, m.lastPressAt = m.cursor;
    }
  }
  PostLocked(m, h, msg, down && left ? 1 : 0, PackPoint(client));
}

void InjectWheel(int delta) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  Point client;
  if (WindowHandle h = MouseTargetLocked(m, client))
    PostLocked(m, h, kWmMouseWheel, static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16,
               PackPoint(m.cursor));
}

void InjectKey(uint32_t virtualKey) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const WindowHandle h = m.focus ? m.focus : m.active;
  if (!h) return;
  PostLocked(m, h, kWmKeyDown, virtualKey, 1);
  PostLocked(m, h, kWmKeyUp, virtualKey, static_cast<intptr_t>(0xC0000001u));
}

void InjectKeyDown(uint32_t virtualKey) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const WindowHandle h = m.focus ? m.focus : m.active;
  if (h) PostLocked(m, h, kWmKeyDown, virtualKey, 1);
}

void InjectKeyUp(uint32_t virtualKey) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const WindowHandle h = m.focus ? m.focus : m.active;
  if (h) PostLocked(m, h, kWmKeyUp, virtualKey, static_cast<intptr_t>(0xC0000001u));
}

void InjectChar(char16_t c) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const WindowHandle h = m.focus ? m.focus : m.active;
  if (h) PostLocked(m, h, kWmChar, c, 1);
}

void SetDisplay(Size screen, Rect workArea) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  m.screen = screen;
  m.workArea = workArea;
}

namespace {

struct Layer {
  Point origin;
  Pixmap picture;
  bool layered = false;
  uint8_t alpha = 255;
};

// A shown window's picture and its shown children's, parents first.
void CollectLocked(Manager& m, WindowHandle h, std::vector<Layer>& out) {
  Window* w = FindLocked(m, h);
  if (!w || !w->visible || w->tooltip) return;
  if (w->picture.width > 0)
    out.push_back({ScreenOriginLocked(m, h), w->picture, w->layered, w->alpha});
  for (const auto& [c, child] : m.windows)
    if (child.parent == h && (child.style & kWsChild)) CollectLocked(m, c, out);
}

// The program's icon group `id` at the entry nearest 16 pixels, decoded.
std::shared_ptr<const Pixmap> OwnSmallIcon(uint32_t id) {
  std::string group;
  if (!ReadOwnResource(id, u"#14", group) || group.size() < 6) return nullptr;
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(group[at]); };
  const size_t count = byte(4) | (byte(5) << 8);
  int best = -1, bestSide = 0;
  for (size_t i = 0; i < count && 6 + i * 14 + 14 <= group.size(); ++i) {
    const int side = byte(6 + i * 14) ? byte(6 + i * 14) : 256;
    if (best < 0 || std::abs(side - 16) < std::abs(bestSide - 16))
      best = static_cast<int>(i), bestSide = side;
  }
  if (best < 0) return nullptr;
  const size_t entry = 6 + static_cast<size_t>(best) * 14;
  std::string image;
  if (!ReadOwnResource(byte(entry + 12) | (byte(entry + 13) << 8), u"#3", image)) return nullptr;
  // An icon file of that one image: header, directory entry, image.
  std::string file("\0\0\1\0\1\0", 6);
  file.append(group, entry, 12);
  const uint32_t offset = 22;
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
  file += image;
  return DecodeImage(file);
}

}  // namespace

Pixmap DesktopPicture() {
  Manager& m = M();
  std::vector<Layer> layers;
  Size screen;
  Rect work;
  Point cursor;
  std::u16string tip;
  {
    std::lock_guard lock(m.mutex);
    screen = m.screen;
    work = m.workArea;
    cursor = m.cursor;
    std::vector<std::pair<uint64_t, WindowHandle>> tops;
    for (const auto& [h, w] : m.windows)
      if (!(w.style & kWsChild)) tops.emplace_back(w.z, h);
    std::sort(tops.begin(), tops.end());
    for (const auto& [z, h] : tops) CollectLocked(m, h, layers);
    const WindowHandle under = WindowAtLocked(m, cursor);
    for (const auto& [h, w] : m.windows)
      if (w.tooltip && !w.tipText.empty() && under && TopLevelLocked(m, under) == w.parent)
        tip = w.tipText;
  }
  auto surface = CreateSurface(screen.width, screen.height);
  if (!surface) return {};
  Canvas& c = surface->canvas();
  c.FillRect(Rect{0, 0, screen.width, screen.height}, 0xFF2D5F8B);
  c.FillRect(Rect{0, work.bottom, screen.width, screen.height}, 0xFF202428);
  for (Layer& l : layers) {
    if (!l.layered)
      for (uint32_t& px : l.picture.pixels) px |= 0xFF000000;  // BitBlt shows the colour as it is
    const Rect src{0, 0, l.picture.width, l.picture.height};
    c.DrawImage(l.picture, src, src.Offset(l.origin.x, l.origin.y), l.layered ? l.alpha : 255);
  }
  // The tray at the right end of the taskbar: each icon, and for review the
  // last icon's tip and its last balloon above it.
  const std::vector<TrayIconState> tray = TrayIcons();
  const FontSpec font{u"微软雅黑", -12};
  TextStyle plain;
  plain.format = kDtSingleLine | kDtNoPrefix | kDtVCenter;
  const int barMiddle = (work.bottom + screen.height) / 2;
  for (size_t i = 0; i < tray.size(); ++i) {
    const int x = screen.width - 28 * static_cast<int>(tray.size() - i);
    const Rect slot{x, barMiddle - 8, x + 16, barMiddle + 8};
    if (auto icon = OwnSmallIcon(tray[i].iconResource))
      c.DrawImage(*icon, Rect{0, 0, icon->width, icon->height}, slot, 255);
    else
      c.FillRect(slot, 0xFF4A97F5);
  }
  if (!tray.empty()) {
    const TrayIconState& last = tray.back();
    int top = work.bottom - 4;
    auto box = [&](const std::u16string& title, const std::u16string& text) {
      const Size t = c.MeasureText(title, 600, font, plain.format, false);
      const Size b = c.MeasureText(text, 600, font, plain.format, false);
      const int w = std::max(t.width, b.width) + 16;
      const int h = (title.empty() ? 0 : t.height + 4) + b.height + 10;
      const Rect r{screen.width - w - 8, top - h, screen.width - 8, top};
      c.FillRect(r, 0xFFFFFFE1);
      c.FrameRect(r, 0xFF767676);
      int y = r.top + 5;
      if (!title.empty()) {
        c.DrawText(title, Rect{r.left + 8, y, r.right - 8, y + t.height},
                   FontSpec{u"微软雅黑", -12, 700}, plain);
        y += t.height + 4;
      }
      c.DrawText(text, Rect{r.left + 8, y, r.right - 8, y + b.height}, font, plain);
      top = r.top - 6;
    };
    if (!last.tip.empty()) box(u"", last.tip);
    if (last.balloons > 0) box(last.balloonTitle, last.balloonText);
  }
  if (!tip.empty()) {
    const Size size = c.MeasureText(tip, 400, font, kDtSingleLine | kDtNoPrefix, false);
    const Rect box{cursor.x, cursor.y + 20, cursor.x + size.width + 8,
                   cursor.y + 20 + size.height + 6};
    c.FillRect(box, 0xFFFFFFE1);
    c.FrameRect(box, 0xFF767676);
    TextStyle style;
    style.format = kDtSingleLine | kDtNoPrefix | kDtCenter | kDtVCenter;
    c.DrawText(tip, box, font, style);
  }
  return surface->Snapshot();
}

FontSpec EditFontOf(WindowHandle edit) {
  return ReadWindow(edit, FontSpec{}, [](const Window& w) { return w.editFont; });
}

CursorShape CurrentCursorShape() {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  return m.cursorShape;
}

std::u16string TooltipTextOf(WindowHandle owner) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  for (const auto& [h, w] : m.windows)
    if (w.tooltip && w.parent == owner) return w.tipText;
  return {};
}

std::u16string WindowIconFile(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  const Window* w = FindLocked(m, window);
  return w ? w->iconFile : std::u16string();
}

}  // namespace sim

Pixmap CaptureScreen() { return sim::DesktopPicture(); }

}  // namespace platform
