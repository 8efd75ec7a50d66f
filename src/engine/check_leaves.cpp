#include "engine/check_leaves.h"

namespace engine {

// The leaf kinds are not built yet: every leaf fails, which discards its item.
CheckLeafFactory StandardCheckLeaves(const CheckLeafChannel&) {
  return [](CheckLeafKind, int32_t, const tinyxml2::XMLElement&) -> std::unique_ptr<ICheckLeaf> {
    return nullptr;
  };
}

}  // namespace engine
