// The unhandled-exception filter of the process.
#include "platform/win/win32.h"

#include <atomic>

#include "platform/crash_handler.h"

namespace platform {
namespace {

std::atomic<CrashHandler> g_handler{nullptr};
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_previous{nullptr};
std::atomic<bool> g_installed{false};

LONG WINAPI Filter(EXCEPTION_POINTERS* pointers) {
  CrashInfo info;
  if (pointers != nullptr && pointers->ExceptionRecord != nullptr) {
    info.code = pointers->ExceptionRecord->ExceptionCode;
    info.address = reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
  }
  info.native = pointers;
  const CrashHandler handler = g_handler.load();
  if (handler == nullptr) return CallPreviousCrashHandler(info);
  return handler(info);
}

}  // namespace

void InstallCrashHandler(CrashHandler handler) {
  g_handler.store(handler);
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = ::SetUnhandledExceptionFilter(Filter);
  if (!g_installed.exchange(true)) g_previous.store(previous);
}

void RestoreCrashHandler() {
  if (!g_installed.exchange(false)) return;
  ::SetUnhandledExceptionFilter(g_previous.load());
  g_previous.store(nullptr);
}

int CallPreviousCrashHandler(const CrashInfo& info) {
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = g_previous.load();
  if (previous == nullptr) return kCrashContinueSearch;
  return previous(static_cast<EXCEPTION_POINTERS*>(const_cast<void*>(info.native)));
}

void EndProcessAfterCrash(const CrashInfo& info) {
  ::TerminateProcess(::GetCurrentProcess(), info.code != 0 ? info.code : 1);
  ::ExitProcess(info.code);
}

uint64_t CrashThreadId() { return ::GetCurrentThreadId(); }
uint64_t CrashClockMs() { return ::GetTickCount64(); }
void CrashSleep(uint32_t ms) { ::Sleep(ms); }

CrashSignal::CrashSignal() : handle_(::CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr)) {}
CrashSignal::~CrashSignal() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}
void CrashSignal::Post() {
  if (handle_ != nullptr) ::ReleaseSemaphore(handle_, 1, nullptr);
}
void CrashSignal::Wait() {
  if (handle_ != nullptr)
    ::WaitForSingleObject(handle_, INFINITE);
  else
    ::Sleep(INFINITE);
}

}  // namespace platform
