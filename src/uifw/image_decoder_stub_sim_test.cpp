// Stands in for the platform's image decoder while the simulated machine has
// none: the skin and pool tests put decoded images into the cache directly.
// A real decoder in the platform library replaces this weak one.
#include "platform/image.h"

namespace platform {

__attribute__((weak)) std::shared_ptr<const Pixmap> DecodeImage(std::string_view) {
  return nullptr;
}

}  // namespace platform
