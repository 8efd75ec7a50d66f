// The working folder into which the packet is unpacked, and the drive pick
// that the engine also uses for its download folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// Free space, in MB, that the temporary folder's drive must offer.
inline constexpr uint64_t kWorkingFolderMinFreeMb = 200;

// The temporary folder when it is writable and on a fixed drive with enough
// free space; else "zenttemp\" on the best fixed, non-USB drive; else
// "zenttemp\" beside the installer. Always a path with a final backslash.
std::u16string ChooseWorkingFolder();

// The best drive with at least `threshold_mb` free for "zenttemp\": the root
// ("D:\"), or empty when no fixed, non-USB drive qualifies. The system drive
// is taken only when no other drive qualifies.
std::u16string PickDrive(uint64_t threshold_mb);

// Deletes the working folder (the whole "zenttemp" folder when given its
// "install_res" sub-folder); when that fails, queues the deletion for the
// next restart. True when the folder is gone or queued.
bool RemoveWorkingFolder(std::u16string_view path);

}  // namespace app
