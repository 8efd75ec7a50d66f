// The version resource of an executable or driver, as one raw VS_VERSIONINFO
// block (what GetFileVersionInfo returns). Parsing it is portable and lives in
// common/file_version_info.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// False when the file is missing, is not a PE image, or has no version
// resource.
bool ReadVersionResource(std::u16string_view path, std::vector<uint8_t>& block);

}  // namespace platform
