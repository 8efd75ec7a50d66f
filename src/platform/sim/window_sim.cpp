// The simulated machine's window manager: a table of windows, one queue per
// thread, timers on the monotonic clock and invalid rectangles. Procedures
// are always called without the manager's lock held, so they may call back.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/sim/manual_clock.h"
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
  Rect rect;
  Rect invalid;
  WindowHandle parent = 0;
  std::map<uintptr_t, Timer> timers;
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
  WindowHandle next = 0x10010;
};

Manager& M() {
  static Manager manager;
  return manager;
}

// How long GetWindowMessage waits for another thread's post while a manual
// clock stands still, before it reports that nothing can come.
constexpr auto kManualClockWait = std::chrono::seconds(2);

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

}  // namespace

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
    w.rect = spec.rect;
    w.parent = spec.parent;
  }
  if (SendWindowMessage(handle, kWmCreate, 0, 0) == -1) {
    DestroyAppWindow(handle);
    return 0;
  }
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
  return true;
}

bool IsAppWindow(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  return m.windows.count(window) != 0;
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Manager& m = M();
  {
    std::lock_guard lock(m.mutex);
    auto it = m.windows.find(window);
    if (it == m.windows.end()) return false;
    m.queues[it->second.thread].posted.push_back({window, message, wparam, lparam});
  }
  m.changed.notify_all();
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
  return proc ? proc(window, message, wparam, lparam)
              : DefaultWindowProc(window, message, wparam, lparam);
}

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
    if (r >= 0) return r;
    if (sim::ManualClockActive()) {
      // Time stands still: only another thread's post can bring work.
      const size_t before = m.queues[self].posted.size();
      m.changed.wait_for(lock, kManualClockWait);
      if (m.queues[self].posted.size() == before && !m.queues[self].quit &&
          NextLocked(m, self, out, false) < 0)
        return -1;
      continue;
    }
    const uint64_t due = NextDueLocked(m, self);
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
  std::lock_guard lock(m.mutex);
  return NextLocked(m, std::this_thread::get_id(), out, remove) >= 0;
}

intptr_t DispatchWindowMessage(const WindowMessage& message) {
  if (message.window == 0) return 0;
  return SendWindowMessage(message.window, message.message, message.wparam, message.lparam);
}

intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
  if (message == kWmPaint) ValidateWindow(window);
  if (message == kWmClose) DestroyAppWindow(window);
  return 0;
}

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
    auto it = m.windows.find(window);
    if (it == m.windows.end()) return;
    Window& w = it->second;
    const Rect client{0, 0, w.rect.width(), w.rect.height()};
    const Rect add = rect ? rect->Intersect(client) : client;
    if (add.empty()) return;
    w.invalid = w.invalid.Union(add);
  }
  m.changed.notify_all();
}

Rect ValidateWindow(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  auto it = m.windows.find(window);
  if (it == m.windows.end()) return {};
  const Rect invalid = it->second.invalid;
  it->second.invalid = {};
  return invalid;
}

Rect WindowRect(WindowHandle window) {
  Manager& m = M();
  std::lock_guard lock(m.mutex);
  auto it = m.windows.find(window);
  return it == m.windows.end() ? Rect{} : it->second.rect;
}

}  // namespace platform
