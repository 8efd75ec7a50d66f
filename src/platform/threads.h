// Threads, locks and condition variables for the installer's own code.
//
// On Windows these are the system's own (slim reader/writer locks, condition
// variables, CRT threads), so the shipped file carries no POSIX thread layer;
// elsewhere they are the C++ library's. Mutex and RecursiveMutex are
// lockable (std::lock_guard, std::unique_lock); ConditionVariable waits on a
// std::unique_lock of a Mutex, or of a type derived from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#ifndef _WIN32
#include <condition_variable>
#include <thread>
#endif

namespace platform {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

#ifdef _WIN32
  void lock();
  void unlock();
  bool try_lock();
#else
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }
#endif

 private:
  friend class ConditionVariable;
#ifdef _WIN32
  void* lock_ = nullptr;  // an SRWLOCK; all zero is its initial state
#else
  std::mutex mutex_;
#endif
};

// A lock its owner may take again (each lock needs its unlock).
class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

#ifdef _WIN32
  void lock();
  void unlock();
#else
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
#endif

 private:
#ifdef _WIN32
  Mutex mutex_;
  uint32_t owner_ = 0;  // thread id of the holder, 0 when free (read unlocked)
  uint32_t depth_ = 0;
#else
  std::recursive_mutex mutex_;
#endif
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one();
  void notify_all();

  template <class Lock>
  void wait(std::unique_lock<Lock>& lock) {
    static_assert(std::is_base_of_v<Mutex, Lock>, "waits on a platform::Mutex");
    Wait(*lock.mutex(), -1);
  }
  template <class Lock, class Ready>
  void wait(std::unique_lock<Lock>& lock, Ready ready) {
    while (!ready()) wait(lock);
  }
  // False when the time ran out with ready() still false.
  template <class Lock, class Rep, class Period, class Ready>
  bool wait_for(std::unique_lock<Lock>& lock, const std::chrono::duration<Rep, Period>& timeout,
                Ready ready) {
    static_assert(std::is_base_of_v<Mutex, Lock>, "waits on a platform::Mutex");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    const uint64_t end = WaitClockMilliseconds() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    while (!ready()) {
      const uint64_t now = WaitClockMilliseconds();
      if (now >= end) return false;
      Wait(*lock.mutex(), static_cast<int64_t>(end - now));
    }
    return true;
  }

 private:
  // Releases the mutex (held), waits for a notification or up to ms
  // milliseconds (-1: without end; wakes may be spurious), takes it again.
  void Wait(Mutex& mutex, int64_t ms);
  // The real monotonic clock (never a test's manual clock).
  static uint64_t WaitClockMilliseconds();

#ifdef _WIN32
  void* variable_ = nullptr;  // a CONDITION_VARIABLE; all zero is its initial state
#else
  std::condition_variable variable_;
#endif
};

// One thread of execution. Like std::thread, a thread must be joined or
// detached before its object is destroyed.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs body on a new thread; false (and nothing runs) when the system
  // refuses the thread or memory is short. Only on an unstarted object.
  bool Start(std::function<void()> body);
  bool joinable() const;
  void join();
  void detach();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  std::thread thread_;
#endif
};

// Blocks the calling thread for ms milliseconds of real time.
void SleepMilliseconds(uint32_t ms);

}  // namespace platform
