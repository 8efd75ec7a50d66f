// A program that crashes on purpose, for the crash report tests: it installs
// the installer's crash filter, optionally learns a channel, and writes to an
// address nobody owns.
//
//   zentrel_crasher <collector base> [--channel <company> <tryno>] [--previous]
//                   [--address-file <path>]
//
// --address-file writes the address of the crashing function there (decimal),
// so that the tests can place the reported instruction address.
// --previous installs a filter of its own before the installer's: it ends the
// process with exit code 42 (the sim: a signal handler; Windows: an
// unhandled-exception filter), so the tests see that it ran after the record
// went out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "engine/os_version.h"
#include "platform/system_info.h"
#include "telemetry/crash_report.h"
#include "telemetry/install_report.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

constexpr int kPreviousExitCode = 42;

#ifdef _WIN32
LONG WINAPI PreviousFilter(EXCEPTION_POINTERS*) {
  ::TerminateProcess(::GetCurrentProcess(), kPreviousExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
void InstallPrevious() { ::SetUnhandledExceptionFilter(PreviousFilter); }
#else
void PreviousHandler(int) { ::_exit(kPreviousExitCode); }
void InstallPrevious() {
  struct sigaction action {};
  action.sa_handler = PreviousHandler;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, nullptr);
}
#endif

// An access violation: a write to an address nobody owns.
[[gnu::noinline]] void Crash() { *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16)) = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  telemetry::SetCollectorBase(cf::text::FromUtf8(argv[1]));
  bool previous = false;
  uint32_t company = 0, tryno = 0;
  bool channel = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--previous") == 0) {
      previous = true;
    } else if (std::strcmp(argv[i], "--address-file") == 0 && i + 1 < argc) {
      if (FILE* file = std::fopen(argv[++i], "w")) {
        std::fprintf(file, "%llu\n",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&Crash)));
        std::fclose(file);
      }
    } else if (std::strcmp(argv[i], "--channel") == 0 && i + 2 < argc) {
      channel = true;
      company = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
      tryno = static_cast<uint32_t>(std::strtoul(argv[i + 2], nullptr, 10));
      i += 2;
    } else {
      return 2;
    }
  }
  if (previous) InstallPrevious();
  Zentrel::KDumpMgr& manager = Zentrel::KDumpMgr::Instance();
  manager.InstallCrashFilter(static_cast<uint32_t>(
      engine::OsVersionKind(platform::ReportedWindowsVersion(), engine::TrueVersionForCode())));
  if (channel) {
    manager.SetCompanyId(company);
    manager.SetTrynoId(tryno);
  }
  Crash();
  return 0;
}
