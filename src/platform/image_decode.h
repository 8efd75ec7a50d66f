// The platform's PNG decoder, behind the portable DecodeImage.
#pragma once

#include <memory>
#include <string_view>

#include "platform/image.h"

namespace platform::detail {

// Decodes a PNG file into premultiplied pixels; null when the bytes are not a
// PNG, do not decode, or give a picture over the side caps.
std::shared_ptr<const platform::Pixmap> DecodePng(std::string_view bytes);

}  // namespace platform::detail
