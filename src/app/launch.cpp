#include "app/launch.h"

#include "platform/file.h"
#include "platform/process.h"
#include "platform/system_info.h"

namespace app {

std::u16string LaunchCommandLine(std::u16string_view path, std::u16string_view param) {
  std::u16string line;
  line.reserve(path.size() + param.size() + 3);
  line += u'"';
  line += path;
  line += u"\" ";
  line += param;
  return line;
}

bool LaunchProcess(std::u16string_view path, std::u16string_view param, uint32_t wait_ms,
                   bool show) {
  return platform::StartProcess(LaunchCommandLine(path, param), show, wait_ms);
}

bool LaunchAsDesktopUser(std::u16string_view path, std::u16string_view param, bool show) {
  platform::Token token;
  // The manifest lists Windows Vista to 8.1 only, so later Windows report 6 too.
  const uint32_t error = platform::ReportedWindowsVersion().major == 6
                             ? platform::GetElevatedUserToken(&token)
                             : platform::GetUserToken(&token);
  if (error != 0 || !token.valid()) return false;
  if (!platform::IsAdministratorToken(token)) {
    token.Reset();
    if (platform::GetOwnTokenInSession(&token) != 0 || !token.valid()) return false;
  }
  return platform::StartProcessAsUser(token, LaunchCommandLine(path, param), show);
}

bool LaunchWithUserToken(std::u16string_view path, std::u16string_view param, bool show) {
  platform::Token token;
  if (platform::GetUserToken(&token) != 0 || !token.valid()) return false;
  return platform::StartProcessAsUser(token, LaunchCommandLine(path, param), show);
}

bool LaunchWithShellToken(std::u16string_view path, std::u16string_view param) {
  const std::u16string line = LaunchCommandLine(path, param);
  // Never start a truncated command.
  if (line.size() > kShellCommandLineMax) return false;
  return platform::StartWithShellToken(line);
}

int LaunchPackageProgram(std::u16string_view path, std::u16string_view param, bool show) {
  if (path.empty()) return kLaunchEmptyPath;
  if (!platform::FileExists(path)) return kLaunchMissingFile;
  if (LaunchAsDesktopUser(path, param, show)) return kLaunchStarted;
  if (LaunchWithUserToken(path, param, show)) return kLaunchStarted;
  return LaunchProcess(path, param, 0, show) ? kLaunchStarted : kLaunchNoRoute;
}

}  // namespace app
