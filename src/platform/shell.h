// The shell: opening a document, address or program the way Explorer would.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// ShellExecute: a result above 32 means success; 32 or less is the shell's
// error number.
intptr_t ShellOpen(std::u16string_view verb, std::u16string_view file,
                   std::u16string_view parameters, int show = kShowNormal);

}  // namespace platform
