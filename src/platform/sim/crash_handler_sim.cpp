// The crash handler of the simulated machine: a signal handler for the four
// fault signals, each given the Windows code it stands for. The actions it
// replaces (a sanitizer's report, or the default action) are kept and run
// after it.
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/crash_handler.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<CrashHandler> g_handler{nullptr};
std::atomic<bool> g_installed{false};
struct sigaction g_previous[kSignalCount];

// What a handler hands on: the signal as it came.
struct SignalDetails {
  int signal;
  siginfo_t* info;
  void* context;
};

int IndexOf(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return i;
  return -1;
}

uint32_t CodeOf(int signal) {
  switch (signal) {
    case SIGILL:
      return kExceptionIllegalInstruction;
    case SIGFPE:
      return kExceptionIntegerDivideByZero;
    default:
      return kExceptionAccessViolation;
  }
}

// The faulting instruction, as Windows gives ExceptionAddress; the data
// address where the context does not tell.
uint64_t AddressOf(const siginfo_t* info, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc != nullptr) {
#if defined(__x86_64__)
    return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uint32_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uint64_t>(uc->uc_mcontext.pc);
#endif
  }
  return info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
}

void Handler(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  SignalDetails details{signal, info, context};
  CrashInfo crash;
  crash.code = CodeOf(signal);
  crash.address = AddressOf(info, context);
  crash.native = &details;
  const CrashHandler handler = g_handler.load();
  if (handler != nullptr)
    handler(crash);
  else
    CallPreviousCrashHandler(crash);
  errno = saved_errno;
}

// A stack for the handler on the installing thread, so that a stack
// overflow there still reaches it (the sanitizers give their threads one).
void EnsureAlternateStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  static char stack[64 * 1024];
  stack_t ours{};
  ours.ss_sp = stack;
  ours.ss_size = sizeof stack;
  ::sigaltstack(&ours, nullptr);
}

}  // namespace

void InstallCrashHandler(CrashHandler handler) {
  g_handler.store(handler);
  if (g_installed.exchange(true)) return;
  EnsureAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = Handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
}

void RestoreCrashHandler() {
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

int CallPreviousCrashHandler(const CrashInfo& crash) {
  const auto* details = static_cast<const SignalDetails*>(crash.native);
  if (details == nullptr) return kCrashContinueSearch;
  const int index = IndexOf(details->signal);
  if (index < 0) return kCrashContinueSearch;
  const struct sigaction& previous = g_previous[index];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(details->signal, details->info, details->context);
      return kCrashContinueSearch;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(details->signal);
    return kCrashContinueSearch;
  }
  // The default action: it ends the process once the handler returns (the
  // fault happens again, or the signal raised here arrives).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(details->signal, &fallback, nullptr);
  if (details->info == nullptr || details->info->si_code <= 0) ::raise(details->signal);
  return kCrashContinueSearch;
}

void EndProcessAfterCrash(const CrashInfo& crash) {
  const auto* details = static_cast<const SignalDetails*>(crash.native);
  const int signal = details != nullptr ? details->signal : SIGSEGV;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

uint64_t CrashThreadId() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

uint64_t CrashClockMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void CrashSleep(uint32_t ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

CrashSignal::CrashSignal() {
  auto* semaphore = new sem_t;
  if (::sem_init(semaphore, 0, 0) == 0) {
    handle_ = semaphore;
  } else {
    delete semaphore;
  }
}

CrashSignal::~CrashSignal() {
  if (handle_ == nullptr) return;
  auto* semaphore = static_cast<sem_t*>(handle_);
  ::sem_destroy(semaphore);
  delete semaphore;
}

void CrashSignal::Post() {
  if (handle_ != nullptr) ::sem_post(static_cast<sem_t*>(handle_));
}

void CrashSignal::Wait() {
  if (handle_ == nullptr) {
    ::pause();
    return;
  }
  while (::sem_wait(static_cast<sem_t*>(handle_)) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
