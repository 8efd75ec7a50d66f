// The manual clock: the monotonic clock and the tick count stand still and
// move only when the test advances them; afterwards the clock runs on without
// going back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/sim/manual_clock.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace platform::sim {
namespace {

TEST(ManualClockSim, StandsStillUntilAdvancedAndNeverGoesBack) {
  testsupport::Scratch machine;  // the tick count's offset comes from the machine
  uint64_t stopped = 0;
  {
    ManualClock clock;
    const uint64_t start = MonotonicMicroseconds();
    const uint64_t ticks = TickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(MonotonicMicroseconds(), start);
    EXPECT_EQ(TickCount64(), ticks);
    clock.Advance(250);
    EXPECT_EQ(MonotonicMicroseconds(), start + 250000);
    EXPECT_EQ(TickCount64(), ticks + 250);
    clock.Advance(3600 * 1000);  // an hour ahead of the host
    stopped = MonotonicMicroseconds();
  }
  EXPECT_GE(MonotonicMicroseconds(), stopped);
  const uint64_t after = MonotonicMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(MonotonicMicroseconds(), after);  // the host's clock again
}

}  // namespace
}  // namespace platform::sim
