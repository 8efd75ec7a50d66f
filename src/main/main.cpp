// Entry of the installer executable.
#include "main/entry.h"
#include "platform/process.h"
#include "platform/system_info.h"

#if defined(_WIN32) && defined(__GLIBCXX__)
#include <cstdlib>
#include <exception>

// The C++ runtime's default end for an uncaught exception names the
// exception's type, demangled, on stderr before it aborts. The windowed
// installer has no stderr, and the demangler alone is some 45 KB of the file:
// this definition takes the place of the runtime's, so neither is linked.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif

int main(int argc, char** argv) {
  int code = 0;
  {
    // On the simulated machine, the person at its desk (when it names one)
    // gives the installer's windows their input.
    const std::unique_ptr<platform::Desk> desk = platform::AttachDesk();
    code = app::ZentrelMain(platform::CommandLineTail(argc, argv));
  }
  // The installer's teardown is done; a report thread may still wait on the
  // collector, past its grace period: the process ends without destroying
  // the objects such a thread uses.
  platform::EndProcess(code);
}
