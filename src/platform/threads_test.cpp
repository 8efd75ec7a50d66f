#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace platform {
namespace {

TEST(Threads, ThreadsRunJoinAndShareALock) {
  Mutex mutex;
  int counter = 0;
  std::vector<Thread> threads(4);
  for (Thread& t : threads) {
    ASSERT_TRUE(t.Start([&] {
      for (int i = 0; i < 10000; ++i) {
        std::lock_guard<Mutex> hold(mutex);
        ++counter;
      }
    }));
    EXPECT_TRUE(t.joinable());
    EXPECT_FALSE(t.Start([] {}));  // one body per thread object
  }
  for (Thread& t : threads) t.join();
  for (Thread& t : threads) EXPECT_FALSE(t.joinable());
  EXPECT_EQ(counter, 40000);
}

TEST(Threads, AMovedThreadIsJoinedThroughItsNewOwner) {
  std::atomic<bool> ran{false};
  Thread first;
  ASSERT_TRUE(first.Start([&] { ran = true; }));
  Thread second(std::move(first));
  EXPECT_FALSE(first.joinable());
  ASSERT_TRUE(second.joinable());
  second.join();
  EXPECT_TRUE(ran);
}

TEST(Threads, ARecursiveMutexIsTakenAgainByItsHolderOnly) {
  RecursiveMutex mutex;
  std::atomic<bool> otherHeld{false};
  mutex.lock();
  mutex.lock();  // the holder again: no deadlock
  Thread other;
  ASSERT_TRUE(other.Start([&] {
    std::lock_guard<RecursiveMutex> hold(mutex);  // waits for both unlocks
    otherHeld = true;
  }));
  SleepMilliseconds(20);
  EXPECT_FALSE(otherHeld);
  mutex.unlock();
  SleepMilliseconds(20);
  EXPECT_FALSE(otherHeld);  // still held once
  mutex.unlock();
  other.join();
  EXPECT_TRUE(otherHeld);
}

TEST(Threads, AWaitEndsWhenReadyOrWhenItsTimeRunsOut) {
  Mutex mutex;
  ConditionVariable changed;
  bool ready = false;

  {  // nobody notifies: false once the time is out, with the lock held again
    std::unique_lock<Mutex> lock(mutex);
    EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(30), [&] { return ready; }));
    EXPECT_TRUE(lock.owns_lock());
  }

  Thread notifier;
  ASSERT_TRUE(notifier.Start([&] {
    SleepMilliseconds(10);
    std::lock_guard<Mutex> hold(mutex);
    ready = true;
    changed.notify_all();
  }));
  {
    std::unique_lock<Mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ready; }));
  }
  notifier.join();

  // Already ready: no wait at all, also with no time to wait.
  std::unique_lock<Mutex> lock(mutex);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(0), [&] { return ready; }));
  changed.wait(lock, [&] { return ready; });
}

// A lock type derived from Mutex (as the queue threads' Locker) waits too.
TEST(Threads, AWaitOnADerivedLock) {
  struct Locker : Mutex {};
  Locker mutex;
  ConditionVariable changed;
  int step = 0;
  Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    std::unique_lock<Locker> lock(mutex);
    changed.wait(lock, [&] { return step == 1; });
    step = 2;
    changed.notify_one();
  }));
  {
    std::lock_guard<Locker> hold(mutex);
    step = 1;
  }
  changed.notify_one();
  std::unique_lock<Locker> lock(mutex);
  changed.wait(lock, [&] { return step == 2; });
  lock.unlock();
  worker.join();
  EXPECT_EQ(step, 2);
}

}  // namespace
}  // namespace platform
