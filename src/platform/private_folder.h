// Folders that only administrators and the system may write to. The
// installer runs elevated and starts or loads what it downloads; a folder it
// makes on a drive root would otherwise inherit the root's list, which lets
// every signed-in user add and replace files in it.
#pragma once

#include <string_view>

namespace platform {

// Makes a new folder (its parent must exist) in one step with a protected
// access list: full control for Administrators and SYSTEM, read and execute
// for Users, inherited by everything inside. An existing folder or file of
// that name is never taken over: it gives kErrorAlreadyExists, so nothing
// that anyone put there earlier can end up beside what the installer puts in
// it. 0, or the Win32 error.
int CreatePrivateFolder(std::u16string_view path);

// Gives a folder the same protected list and Administrators as its owner
// (when the caller may do that), making it when it is missing. What is
// already inside keeps its own owner: a protected folder is a safe parent for
// a folder made with CreatePrivateFolder (nobody else can rename or replace
// that one), not a safe place for files itself. 0, or the Win32 error of the
// step that failed (the folder may then exist with the list it had).
int ProtectFolder(std::u16string_view path);

// True when `path` is a folder that only an administrator or the system can
// have made or set up this way: owned by Administrators or SYSTEM, with a
// protected list that lets nobody else write, add, delete or change the list.
bool IsPrivateFolder(std::u16string_view path);

// The simulated machine keeps no access lists: the folders given the
// protected list are kept in private_folders.json in the machine folder, and
// each call is journalled as {"kind": "private_folder", "path": <path>,
// "writers": ["Administrators", "SYSTEM"], "readers": ["Users"], "result":
// <code>, "made": <true for CreatePrivateFolder>}.

}  // namespace platform
