// The parts of the process service that are the same on both platforms.
#include "platform/process.h"

#include "platform/system_info.h"

namespace platform {

// Windows 2000 has no terminal-services session token to ask for: the
// explorer route is the only one there, and the fallback everywhere else.
uint32_t GetUserToken(Token* out) {
  const WindowsVersion v = ReportedWindowsVersion();
  if (!(v.major == 5 && v.minor == 0) && GetSessionUserToken(out) == 0) return 0;
  return GetExplorerToken(out);
}

}  // namespace platform
