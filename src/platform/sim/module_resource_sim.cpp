// Resources of the running executable on the simulated machine: read from the
// real PE file behind the installer's own path.
#include <mutex>

#include "base/pe_image.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "platform/system_info.h"

namespace platform {
namespace {

// The own file is read once per path; the pools ask for many resources.
struct OwnImage {
  std::mutex mutex;
  std::u16string path;
  std::string bytes;
  bool readable = false;
};

}  // namespace

bool ReadOwnResource(uint32_t id, std::u16string_view type, std::string& bytes) {
  bytes.clear();
  if (id > 0xFFFF) return false;
  static OwnImage own;
  std::lock_guard lock(own.mutex);
  const std::u16string path = ExecutablePath();
  if (path != own.path) {
    own.path = path;
    own.readable = ReadWholeFile(path, own.bytes, 512ull << 20) == 0;
  }
  if (!own.readable) return false;
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(own.bytes.data()),
                                      own.bytes.size());
  cf::pe::Image image;
  std::span<const uint8_t> data;
  if (image.Parse(file) != cf::pe::Error::kNone) return false;
  // "#14" names type 14, as FindResource reads it.
  cf::pe::Error found;
  if (type.size() > 1 && type[0] == u'#') {
    uint32_t number = 0;
    for (char16_t c : type.substr(1)) {
      if (c < u'0' || c > u'9' || number > 0xFFFF) return false;
      number = number * 10 + (c - u'0');
    }
    if (number > 0xFFFF) return false;
    found = image.FindResource(static_cast<uint16_t>(number), static_cast<uint16_t>(id),
                               std::nullopt, data);
  } else {
    found = image.FindResource(type, static_cast<uint16_t>(id), std::nullopt, data);
  }
  if (found != cf::pe::Error::kNone) return false;
  bytes.assign(reinterpret_cast<const char*>(data.data()), data.size());
  return true;
}

}  // namespace platform
