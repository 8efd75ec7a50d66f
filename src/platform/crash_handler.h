// The process's last word on a fault nobody handled. On Windows the handler
// is the unhandled-exception filter (SetUnhandledExceptionFilter); on the
// simulated machine it is a signal handler for SIGSEGV, SIGILL, SIGFPE and
// SIGBUS, which stand for access violation (0xC0000005), illegal instruction
// (0xC000001D), integer division by zero (0xC0000094) and, again, access
// violation, with the address of the faulting instruction.
//
// The handler runs on the faulting thread, which may hold any lock: it may
// only use what is safe there (atomics, CrashSignal, CrashSleep, ending the
// process).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
inline constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kExceptionIntegerDivideByZero = 0xC0000094;

// Filter results.
inline constexpr int kCrashContinueSearch = 0;
inline constexpr int kCrashExecuteHandler = 1;

struct CrashInfo {
  uint32_t code = 0;
  uint64_t address = 0;          // of the faulting instruction
  const void* native = nullptr;  // EXCEPTION_POINTERS, or the signal's details
};

// Returns what the process's filter returns.
using CrashHandler = int (*)(const CrashInfo& info);

// Installs the handler and keeps the one it replaces (the previous filter;
// on the sim the previous signal actions). A second call replaces the handler
// but keeps the first previous one.
void InstallCrashHandler(CrashHandler handler);
// Puts the previous handler back.
void RestoreCrashHandler();
// Hands the crash on to the previous handler and returns its result
// (kCrashContinueSearch when there was none). On the sim the previous action
// runs: another handler is called (the sanitizers' report), a default action
// ends the process when the handler returns.
int CallPreviousCrashHandler(const CrashInfo& info);

// Ends the process at once with the crash's code, running nothing else (a
// crash inside the crash path).
[[noreturn]] void EndProcessAfterCrash(const CrashInfo& info);

// An id of the calling thread, safe to read in the handler.
uint64_t CrashThreadId();
// Milliseconds of a monotonic clock, and a pause; both safe in the handler.
uint64_t CrashClockMs();
void CrashSleep(uint32_t ms);

// A counting wake-up that the handler may post to a thread waiting for it.
class CrashSignal {
 public:
  CrashSignal();
  ~CrashSignal();
  CrashSignal(const CrashSignal&) = delete;
  CrashSignal& operator=(const CrashSignal&) = delete;

  void Post();  // safe in the handler
  void Wait();

 private:
  void* handle_ = nullptr;
};

}  // namespace platform
