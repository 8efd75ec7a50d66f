// Decoded pictures: PNG, JPEG, ICO and BMP files turned into 32-bit pixels.
// Windows decodes PNG and JPEG with GDI+, the simulated machine with Cairo's
// PNG reader and libjpeg; ICO and BMP have the framework's own readers. Files
// from the network reach the decoder, so both refuse a file larger than
// kMaxImageFileBytes or a picture wider or taller than kMaxImageSide before
// any pixel is decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kMaxImageFileBytes = 16u << 20;
inline constexpr int kMaxImageSide = 4096;

// Pixels of a picture, top row first, each 0xAARRGGBB with the colour
// premultiplied by its alpha (the layout of Cairo's ARGB32 and of a 32-bit
// top-down DIB that AlphaBlend takes).
struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class ImageKind { kUnknown, kPng, kIco, kBmp, kJpeg };

// What the first bytes say the file is; the size the header gives (0 × 0 when
// the header is cut short). For an ICO, the largest entry's size; for a JPEG,
// the size its frame header gives.
struct ImageHeader {
  ImageKind kind = ImageKind::kUnknown;
  int width = 0;
  int height = 0;
};
ImageHeader ReadImageHeader(std::string_view bytes);

// True when the bytes may be handed to the decoder: a known kind within the
// file and side caps.
bool ImageWithinCaps(std::string_view bytes);

// Decodes a PNG, JPEG, BMP or ICO (for an ICO, its largest entry, 32-bit BMP
// or PNG entries). Null for anything else, anything over the caps, or a file
// that does not decode.
std::shared_ptr<const Pixmap> DecodeImage(std::string_view bytes);

// True when the file holds a picture DecodeImage decodes: what a downloaded
// picture must be before a window shows it.
bool PictureFileDecodes(std::u16string_view path);

}  // namespace platform
