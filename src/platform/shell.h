// The shell: opening a document, address or program the way Explorer would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// ShellExecute: a result above 32 means success; 32 or less is the shell's
// error number.
intptr_t ShellOpen(std::u16string_view verb, std::u16string_view file,
                   std::u16string_view parameters, int show = kShowNormal);

// The program-files folder (CSIDL_PROGRAM_FILES: for a 32-bit program on
// 64-bit Windows the x86 one), without a final backslash; empty when it
// cannot be read.
std::u16string ProgramFilesFolder();

// The system's folder browser owned by `owner`, rooted at the computer's
// drives and limited to file-system folders, with `title` above the tree and
// the display-name field preset to `displayName`. The chosen folder, or
// nothing when the user cancels. The current directory is kept.
std::optional<std::u16string> BrowseForFolder(uintptr_t owner, std::u16string_view title,
                                              std::u16string_view displayName);

}  // namespace platform
