#include "app/machine_state.h"

#include <string>

#include "platform/registry.h"
#include "platform/shell.h"

namespace app {

bool IsRestartPending() {
  platform::RegKey key;
  return key.Open(platform::RegRoot::LocalMachine, u"SOFTWARE\\halvane\\Antivirus\\KNeedReboot") == 0;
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
  if (platform::ShellOpen(u"open", address, u"") > 32) return true;
  if (platform::ShellOpen(u"open", u"IEXPLORE.EXE", address) > 32) return true;
  // The last fallback starts Internet Explorer from the program-files folder
  // as the desktop user; process launching does not exist yet, so the
  // attempt fails here.
  return false;
}

}  // namespace app
