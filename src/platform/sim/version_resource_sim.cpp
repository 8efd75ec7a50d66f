// Version resources in the simulated machine: the file is read whole and its
// resource directory walked by the portable PE reader.
#include <string>

#include "base/pe_image.h"
#include "platform/file.h"
#include "platform/version_resource.h"

namespace platform {
namespace {

// Executables larger than this are not examined; the installer and its
// packages stay far below it.
constexpr uint64_t kMaxImageBytes = 512ull * 1024 * 1024;

}  // namespace

bool ReadVersionResource(std::u16string_view path, std::vector<uint8_t>& block) {
  block.clear();
  std::string file;
  if (ReadWholeFile(path, file, kMaxImageBytes) != 0) return false;
  std::span<const uint8_t> found;
  if (cf::pe::FindVersionResource(cf::pe::AsBytes(file), found) != cf::pe::Error::kNone) {
    return false;
  }
  block.assign(found.begin(), found.end());
  return true;
}

}  // namespace platform
