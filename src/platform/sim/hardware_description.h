// The "hardware" member of the simulated machine's description, parsed.
#pragma once

#include <json/json.h>

namespace platform::sim {

// An object (empty when the description has no "hardware" member).
Json::Value HardwareDescription();

// Another top-level member of the description (null when it has none).
Json::Value DescriptionMember(const char* name);

}  // namespace platform::sim
