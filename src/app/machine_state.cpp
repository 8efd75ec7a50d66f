#include "app/machine_state.h"

#include <string>

#include "app/launch.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system_info.h"

namespace app {

bool IsRestartPending() {
  platform::RegKey key;
  return key.Open(platform::RegRoot::LocalMachine, u"SOFTWARE\\halvane\\Antivirus\\KNeedReboot") ==
         0;
}

bool IsRestartQueued() {
  platform::RegKey key;
  if (key.Open(platform::RegRoot::LocalMachine,
               u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce") != 0)
    return false;
  std::u16string value;
  return key.ReadString(u"VRL7NEEDREBOOT", value) == 0;
}

bool OpenWebPage(std::u16string_view address) {
  constexpr std::u16string_view kInternetExplorer = u"\\Internet Explorer\\iexplore.exe";
  if (platform::ShellOpen(u"open", address, u"") > 32) return true;
  // Internet Explorer by its full path: the shell would look for a bare
  // "IEXPLORE.EXE" in the installer's own folder (the download folder) first.
  const std::u16string shell_program_files = platform::ProgramFilesFolder();
  if (!shell_program_files.empty() &&
      platform::ShellOpen(u"open", shell_program_files + std::u16string(kInternetExplorer),
                          address) > 32)
    return true;
  // The last fallback starts Internet Explorer from the program-files folder
  // (the process's own view of it: "Program Files (x86)" for the 32-bit
  // installer on 64-bit Windows) with the explorer process's token.
  const std::u16string program_files = platform::EnvironmentVariable(u"ProgramFiles");
  if (program_files.empty()) return false;
  return LaunchWithShellToken(program_files + std::u16string(kInternetExplorer), address);
}

}  // namespace app
