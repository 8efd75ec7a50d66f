// What the product left on the machine that the installer must respect: a
// restart it is waiting for, and web pages opened for the user.
#pragma once

#include <string_view>

namespace app {

// The product installed an update that needs a restart (its KNeedReboot key).
bool IsRestartPending();
// The product queued work for the next start (RunOnce "VRL7NEEDREBOOT"); only
// a string value counts.
bool IsRestartQueued();

// Opens an address in the user's browser: through the shell, then through
// IEXPLORE.EXE by name, then from the program-files folder as the desktop
// user. The result is the success of the last attempt made.
bool OpenWebPage(std::u16string_view address);

}  // namespace app
