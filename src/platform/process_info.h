// Other processes as the installer sees them: who started a process (its
// parent's id, image path and creation time), the names of the running
// processes, and whether a library is loaded in the installer's own process.
// Windows answers through the native process query and the process snapshot;
// the simulated machine from its "processes", "own_process" and
// "loaded_modules" members.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a process tells about its parent.
struct ParentProcessInfo {
  uint32_t parent_id = 0;
  // Full Windows path of the parent's image ("C:\Windows\explorer.exe").
  std::u16string image_path;
  // Creation times as FILETIME (100 ns since 1601); 0 when unknown.
  uint64_t parent_created = 0;
  uint64_t child_created = 0;
};

// The parent of a process. Fails without the native process query, for the
// idle and system process ids (0, 4, 8), when the process cannot be opened or
// queried, when its parent id is 0 or 8, and when the parent's image path
// cannot be found (its main module's file name, else its image name in device
// form converted through the drive letters C: to Z:).
bool QueryParentProcess(uint32_t process_id, ParentProcessInfo& out);

// The executable file names ("explorer.exe") of the running processes, as a
// process snapshot lists them; empty when no snapshot can be taken.
std::vector<std::u16string> RunningProcessNames();

// A library with this file name ("SbieDll.dll") is loaded in the own process
// (GetModuleHandle; nothing is loaded by asking).
bool IsModuleLoaded(std::u16string_view file_name);

}  // namespace platform
