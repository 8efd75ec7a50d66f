// Folders that only administrators and the system may write to. The
// installer runs elevated and starts or loads what it downloads; a folder it
// makes on a drive root would otherwise inherit the root's list, which lets
// every signed-in user add and replace files in it.
#pragma once

#include <string_view>

namespace platform {

// Creates the folder (its parent must exist) or takes over an existing one,
// and gives it a protected access list: full control for Administrators and
// SYSTEM, read and execute for Users, inherited by everything inside; an existing
// folder's owner becomes Administrators when the caller may do that. 0, or the Win32 error of the
// step that failed (the folder may then exist with the list it had).
//
// The simulated machine makes the folder and journals
// {"kind": "private_folder", "path": <path>, "writers": ["Administrators",
// "SYSTEM"], "readers": ["Users"], "result": 0}.
int CreatePrivateFolder(std::u16string_view path);

}  // namespace platform
