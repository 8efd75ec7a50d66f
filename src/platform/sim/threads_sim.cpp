#include <system_error>
#include <utility>

#include "platform/threads.h"

namespace platform {

void ConditionVariable::notify_one() { variable_.notify_one(); }
void ConditionVariable::notify_all() { variable_.notify_all(); }

void ConditionVariable::Wait(Mutex& mutex, int64_t ms) {
  std::unique_lock<std::mutex> held(mutex.mutex_, std::adopt_lock);
  if (ms < 0)
    variable_.wait(held);
  else
    variable_.wait_for(held, std::chrono::milliseconds(ms));
  held.release();  // the caller's lock still owns it
}

uint64_t ConditionVariable::WaitClockMilliseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

Thread::~Thread() = default;  // std::thread ends the process when still joinable
Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept = default;

bool Thread::Start(std::function<void()> body) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool Thread::joinable() const { return thread_.joinable(); }
void Thread::join() {
  if (thread_.joinable()) thread_.join();
}
void Thread::detach() {
  if (thread_.joinable()) thread_.detach();
}

void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
