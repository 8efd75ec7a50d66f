#include "platform/win/win32.h"

#include <process.h>

#include <exception>
#include <new>
#include <utility>

#include "platform/threads.h"

namespace platform {

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

PSRWLOCK Srw(void** lock) { return reinterpret_cast<PSRWLOCK>(lock); }
PCONDITION_VARIABLE Cv(void** variable) { return reinterpret_cast<PCONDITION_VARIABLE>(variable); }

unsigned __stdcall RunBody(void* param) {
  auto* body = static_cast<std::function<void()>*>(param);
  (*body)();
  delete body;
  return 0;
}

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(Srw(&lock_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(Srw(&lock_)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(Srw(&lock_)) != 0; }

// The owner field is read without the lock: only the holder ever finds its
// own id there, and it wrote it itself.
void RecursiveMutex::lock() {
  const uint32_t me = GetCurrentThreadId();
  if (__atomic_load_n(&owner_, __ATOMIC_RELAXED) == me) {
    ++depth_;
    return;
  }
  mutex_.lock();
  __atomic_store_n(&owner_, me, __ATOMIC_RELAXED);
  depth_ = 1;
}

void RecursiveMutex::unlock() {
  if (--depth_ != 0) return;
  __atomic_store_n(&owner_, 0u, __ATOMIC_RELAXED);
  mutex_.unlock();
}

void ConditionVariable::notify_one() { WakeConditionVariable(Cv(&variable_)); }
void ConditionVariable::notify_all() { WakeAllConditionVariable(Cv(&variable_)); }

void ConditionVariable::Wait(Mutex& mutex, int64_t ms) {
  // INFINITE is 0xFFFFFFFF: a finite wait stays below it.
  const DWORD wait = ms < 0 ? INFINITE : static_cast<DWORD>(ms >= INFINITE ? INFINITE - 1 : ms);
  SleepConditionVariableSRW(Cv(&variable_), Srw(&mutex.lock_), wait, 0);
}

uint64_t ConditionVariable::WaitClockMilliseconds() { return GetTickCount64(); }

Thread::~Thread() {
  if (handle_) std::terminate();  // neither joined nor detached, as std::thread
}

Thread::Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (handle_) std::terminate();
  handle_ = std::exchange(other.handle_, nullptr);
  return *this;
}

bool Thread::Start(std::function<void()> body) {
  if (handle_) return false;
  auto* owned = new (std::nothrow) std::function<void()>(std::move(body));
  if (!owned) return false;
  // The CRT's thread start, so the C runtime's per-thread state is set up.
  const uintptr_t handle = _beginthreadex(nullptr, 0, RunBody, owned, 0, nullptr);
  if (handle == 0) {
    delete owned;
    return false;
  }
  handle_ = reinterpret_cast<void*>(handle);
  return true;
}

bool Thread::joinable() const { return handle_ != nullptr; }

void Thread::join() {
  if (!handle_) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(std::exchange(handle_, nullptr));
}

void Thread::detach() {
  if (handle_) CloseHandle(std::exchange(handle_, nullptr));
}

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

}  // namespace platform
