#include <string>

#include "base/pe_image.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/library.h"

namespace platform {


void RestrictLibrarySearch() {}

// A file maps as a library image when its headers parse as a PE image.
bool MapsAsLibraryImage(std::u16string_view full_path) {
  if (!IsFullLibraryPath(full_path)) return false;
  std::string bytes;
  if (ReadWholeFile(full_path, bytes, 64ull << 20) != 0) return false;
  cf::pe::Image image;
  return image.Parse(cf::pe::AsBytes(bytes)) == cf::pe::Error::kNone;
}

int Library::Load(std::u16string_view full_path) {
  // The simulated machine runs no Windows code.
  return IsFullLibraryPath(full_path) ? kErrorModNotFound : kErrorInvalidName;
}

void* Library::Symbol(const char*) const { return nullptr; }

}  // namespace platform
