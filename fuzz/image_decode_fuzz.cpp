// Feeds arbitrary bytes to the picture readers (PNG, JPEG, BMP, ICO): the header
// reader, the caps check and the decoder. A decoded picture is within the
// caps, holds exactly width × height pixels, and came from bytes the caps
// check accepted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.h"
#include "platform/image.h"

namespace {
using fuzzsupport::Require;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const platform::ImageHeader header = platform::ReadImageHeader(bytes);
  Require(header.width >= 0 && header.height >= 0);
  const bool within = platform::ImageWithinCaps(bytes);
  const auto image = platform::DecodeImage(bytes);
  if (image) {
    Require(within);
    Require(image->width > 0 && image->height > 0);
    Require(image->width <= platform::kMaxImageSide && image->height <= platform::kMaxImageSide);
    Require(image->pixels.size() == static_cast<size_t>(image->width) * image->height);
  }
  return 0;
}
