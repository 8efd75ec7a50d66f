#include "platform/library.h"

#include "platform/errors.h"

namespace platform {


void RestrictLibrarySearch() {}

int Library::Load(std::u16string_view full_path) {
  // The simulated machine runs no Windows code.
  return IsFullLibraryPath(full_path) ? kErrorModNotFound : kErrorInvalidName;
}

void* Library::Symbol(const char*) const { return nullptr; }

}  // namespace platform
