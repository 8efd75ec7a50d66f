// The platform's own PNG and JPEG decoders, behind the portable reader in
// image.cpp: Windows decodes both with GDI+, the simulated machine PNG with
// Cairo and JPEG with libjpeg. Only image.cpp and the platform
// implementations include this.
#pragma once

#include <memory>
#include <string_view>

#include "platform/image.h"

namespace platform::detail {

// Decodes PNG bytes (they start with the PNG signature) into premultiplied
// 0xAARRGGBB pixels, top row first. Refuses, before any pixel is decoded, a
// file over kMaxImageFileBytes or a header wider or taller than
// kMaxImageSide; null for that and for anything that does not decode.
std::shared_ptr<const Pixmap> DecodePng(std::string_view bytes);

// True when the PNG header (signature and IHDR) gives a size within the caps
// and the bytes are no longer than kMaxImageFileBytes: what DecodePng checks
// before it decodes.
bool PngWithinCaps(std::string_view bytes);

// Decodes JPEG bytes (they start with FF D8 FF) the same way: refused before
// any pixel is decoded when the file is over kMaxImageFileBytes or its frame
// header is missing or gives a side over kMaxImageSide.
std::shared_ptr<const Pixmap> DecodeJpeg(std::string_view bytes);

// What DecodeJpeg checks before it decodes.
bool JpegWithinCaps(std::string_view bytes);

}  // namespace platform::detail
