// Local time and the monotonic clock on Windows.
#include "platform/win/win32.h"

#include "platform/clock.h"

namespace platform {

LocalTime LocalTimeNow() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return LocalTime{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                   st.wMinute, st.wSecond, st.wMilliseconds};
}

uint64_t MonotonicMicroseconds() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    return ::QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
  }();
  if (frequency == 0) return ::GetTickCount64() * 1000;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  // Whole seconds and the remainder apart, so the product never overflows.
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
  const uint64_t f = static_cast<uint64_t>(frequency);
  return ticks / f * 1000000 + ticks % f * 1000000 / f;
}

}  // namespace platform
