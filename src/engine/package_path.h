// Where a package of the channel configuration lands on this machine: its
// configured path with the built-in variables expanded, moved to another
// drive when its own drive cannot take it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/result_codes.h"

namespace engine {

// Free space, in MB, that a package's drive must offer the installer.
inline constexpr uint64_t kPackageDriveMinFreeMb = 1024;

struct PackagePlacement {
  int code = 0;         // 0, kPathExpandFailed or kNoDriveForPackage
  std::u16string path;  // the path the package is downloaded to (when code is 0)
  bool moved = false;   // true when the path was moved to another drive
};

// Expands the built-in variables of `configured` (every configured path
// names one; a path without one fails). When the package is downloaded and
// the drive the path names is not a fixed drive with kPackageDriveMinFreeMb
// free for the caller, the package goes into "zenttemp\" on the drive the
// working folder's drive pick chooses with that threshold, under the file name
// of the expanded path. A program that is already on the machine (a "run"
// entry, `downloaded` false) stays where it is: moving its path would only
// name a file that is not there. Nothing is created on the machine.
PackagePlacement PlacePackagePath(std::u16string_view configured, bool downloaded = true);

// The text after the last separator ("/" read as "\\").
std::u16string_view FileNameOf(std::u16string_view path);

// The folder a package that leaves its own drive is downloaded into, made
// when it is downloaded: under "zenttemp\" (protected, ProtectFolder) a new
// folder with a name nobody has used, made in one step with the protected
// access list (platform::CreatePrivateFolder), so that nothing a standard user
// left in "zenttemp\" earlier (a library the package would load) lies beside
// it. `zenttemp` is that folder ("D:\zenttemp\" or without the final
// backslash). 0 with the new folder (final backslash) in `folder`, or
// kPackageFolderFailed with the Win32 error in *error.
int MakePackageFolder(std::u16string_view zenttemp, std::u16string& folder, int* error = nullptr);

// True when `folder` (with or without its final backslash) is one that
// MakePackageFolder made: named as it names them, inside a "zenttemp" folder,
// and still protected. Only what lies in such a folder, or where the
// configuration itself puts the package, is started from a path remembered
// in the registry.
bool IsPackageFolder(std::u16string_view folder);

}  // namespace engine
