// A manual monotonic clock for deterministic tests on the simulated machine:
// while one lives, MonotonicMicroseconds (and TickCount) stand still at the
// value they had when it was made and move only by Advance. One at a time in
// a process (a second one waits for the first to go).
#pragma once

#include <cstdint>

namespace platform::sim {

class ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Advance(uint64_t milliseconds);
};

// True while a manual clock lives (the window manager then does not wait for
// time to pass).
bool ManualClockActive();
// Advances the living manual clock (as its Advance); false when none lives.
bool AdvanceManualClock(uint64_t milliseconds);

}  // namespace platform::sim
