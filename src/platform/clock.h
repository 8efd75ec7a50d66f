// The wall clock in local time, as Windows keeps it (GetLocalTime), and a
// monotonic clock for measuring intervals. The simulated machine uses the
// host's clocks and time zone; its monotonic clock can be made manual for
// tests (platform/sim/manual_clock.h).
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalTime LocalTimeNow();

// Microseconds from an unspecified start, never going back: intervals,
// animations and the window system's timers measure with it.
// (QueryPerformanceCounter on Windows.) TickCount follows the same clock.
uint64_t MonotonicMicroseconds();
inline uint64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / 1000; }

}  // namespace platform
