// The monotonic clock: never back, and moving with real time.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/system_info.h"

namespace platform {
namespace {

TEST(MonotonicClock, NeverGoesBackAndFollowsRealTime) {
  uint64_t last = MonotonicMicroseconds();
  for (int i = 0; i < 10000; ++i) {
    const uint64_t now = MonotonicMicroseconds();
    ASSERT_GE(now, last);
    last = now;
  }
  const uint64_t before = MonotonicMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // A lower bound only: a loaded machine may sleep longer.
  EXPECT_GE(MonotonicMilliseconds() - before, 25u);
}

}  // namespace
}  // namespace platform
