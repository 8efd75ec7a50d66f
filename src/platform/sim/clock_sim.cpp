// Local time of the simulated machine (the host's clock and time zone) and
// its monotonic clock: the host's, or a manual one that tests move.
#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "platform/sim/manual_clock.h"

namespace platform {
namespace {

uint64_t HostMicroseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

std::mutex g_manual_mutex;  // one manual clock at a time
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_us{0};
// Added to the host's clock after a manual clock ran ahead of it, so that the
// clock never goes back.
std::atomic<uint64_t> g_offset_us{0};

}  // namespace

uint64_t MonotonicMicroseconds() {
  return g_manual.load(std::memory_order_acquire) ? g_manual_us.load(std::memory_order_acquire)
                                                  : HostMicroseconds() + g_offset_us.load();
}

namespace sim {

ManualClock::ManualClock() {
  g_manual_mutex.lock();
  g_manual_us.store(HostMicroseconds() + g_offset_us.load(), std::memory_order_release);
  g_manual.store(true, std::memory_order_release);
}

ManualClock::~ManualClock() {
  // The host's clock runs on from where the manual one stopped, or from where
  // it is when that is later: forward, never back.
  const uint64_t stopped = g_manual_us.load();
  const uint64_t host = HostMicroseconds();
  if (stopped > host + g_offset_us.load()) g_offset_us.store(stopped - host);
  g_manual.store(false, std::memory_order_release);
  g_manual_mutex.unlock();
}

bool ManualClockActive() { return g_manual.load(std::memory_order_acquire); }

bool AdvanceManualClock(uint64_t milliseconds) {
  if (!ManualClockActive()) return false;
  g_manual_us.fetch_add(milliseconds * 1000, std::memory_order_acq_rel);
  return true;
}

void ManualClock::Advance(uint64_t milliseconds) {
  g_manual_us.fetch_add(milliseconds * 1000, std::memory_order_acq_rel);
}

}  // namespace sim

LocalTime LocalTimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm fields{};
  ::localtime_r(&now.tv_sec, &fields);
  LocalTime t;
  t.year = fields.tm_year + 1900;
  t.month = fields.tm_mon + 1;
  t.day = fields.tm_mday;
  t.hour = fields.tm_hour;
  t.minute = fields.tm_min;
  t.second = fields.tm_sec;
  t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return t;
}

}  // namespace platform
