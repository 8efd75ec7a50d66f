// What Windows tells a program about its version (GetVersionEx): from
// Windows 8.1 on, only as much as the program's manifest declares it was made
// for. The simulated machine asks this of its own image, the installer's
// real PE file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace platform::sim {

// The supportedOS identifiers of a manifest's compatibility section, in
// lower case with their braces.
std::vector<std::string> SupportedOsIds(std::string_view manifest);

// The version a program whose manifest declares `supportedOs` is told on
// Windows `truth`: the truth up to Windows 8 and for a program made for
// Windows 10; 6.3 (8.1) for one made for 8.1 at most; 6.2 (8) otherwise,
// a program without a manifest included.
WindowsVersion VersionToldTo(const WindowsVersion& truth,
                             const std::vector<std::string>& supportedOs);

// The version told to the program in `image` (a PE file's bytes): its
// manifest is resource 24, id 1. Nothing when the bytes are no PE image.
std::optional<WindowsVersion> VersionToldToImage(const WindowsVersion& truth,
                                                 std::string_view image);

}  // namespace platform::sim
