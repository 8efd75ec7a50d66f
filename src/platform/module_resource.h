// Resources of the running executable (FindResource on the process's own
// module), for the resource pools: types are names such as "XML" or "PNG".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The bytes of resource `id` of the named type ("#3" for a numbered type
// such as RT_ICON); false when the executable has none.
bool ReadOwnResource(uint32_t id, std::u16string_view type, std::string& bytes);

}  // namespace platform
