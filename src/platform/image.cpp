// Picture headers and the framework's own BMP and ICO readers. PNG and JPEG
// pixels come from the platform's decoders (image_decode.h). Every read is
// checked against the end of the bytes: the files come from the network.
#include "platform/image.h"

#include <climits>
#include <cstring>

#include "platform/file.h"
#include "platform/image_decode.h"

namespace platform {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint8_t Byte(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }

// Little- and big-endian reads; the caller has checked that the bytes reach.
uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(Byte(b, at) | Byte(b, at + 1) << 8);
}
uint32_t Le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(Byte(b, at)) | static_cast<uint32_t>(Byte(b, at + 1)) << 8 |
         static_cast<uint32_t>(Byte(b, at + 2)) << 16 |
         static_cast<uint32_t>(Byte(b, at + 3)) << 24;
}
uint16_t Be16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(Byte(b, at) << 8 | Byte(b, at + 1));
}
uint32_t Be32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(Byte(b, at)) << 24 | static_cast<uint32_t>(Byte(b, at + 1)) << 16 |
         static_cast<uint32_t>(Byte(b, at + 2)) << 8 | static_cast<uint32_t>(Byte(b, at + 3));
}
int32_t LeInt32(std::string_view b, size_t at) { return static_cast<int32_t>(Le32(b, at)); }

bool IsPng(std::string_view b) {
  return b.size() >= sizeof(kPngSignature) &&
         std::memcmp(b.data(), kPngSignature, sizeof(kPngSignature)) == 0;
}
bool IsBmp(std::string_view b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }
// Reserved 0, type 1 (icon), at least one entry.
bool IsIco(std::string_view b) {
  return b.size() >= 6 && Le16(b, 0) == 0 && Le16(b, 2) == 1 && Le16(b, 4) != 0;
}
bool IsJpeg(std::string_view b) {
  return b.size() >= 3 && Byte(b, 0) == 0xFF && Byte(b, 1) == 0xD8 && Byte(b, 2) == 0xFF;
}

// A size the header gives, as an int (a PNG side may reach 2^31 - 1).
int ClampSide(uint32_t v) {
  return v > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

ImageHeader PngHeader(std::string_view b) {
  ImageHeader h{ImageKind::kPng};
  // Signature, then the IHDR chunk: length 13, type, width, height.
  if (b.size() < 24 || Be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return h;
  h.width = ClampSide(Be32(b, 16));
  h.height = ClampSide(Be32(b, 20));
  return h;
}

// A frame header (SOF0 to SOF15 but DHT, JPG and DAC) names the size.
bool IsFrameMarker(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The size from the first frame header, walking the segments before it; 0 × 0
// when the scan or the end comes first or a segment runs past the bytes.
ImageHeader JpegHeader(std::string_view b) {
  ImageHeader h{ImageKind::kJpeg};
  size_t at = 2;  // after SOI
  while (at + 4 <= b.size()) {
    if (Byte(b, at) != 0xFF) return h;
    const uint8_t marker = Byte(b, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Segments without a length: TEM and the restart markers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return h;  // EOI or SOS before any frame
    const size_t length = Be16(b, at + 2);
    if (length < 2 || b.size() - (at + 2) < length) return h;
    if (IsFrameMarker(marker)) {
      // Precision, height, width.
      if (length < 7) return h;
      h.height = Be16(b, at + 5);
      h.width = Be16(b, at + 7);
      return h;
    }
    at += 2 + length;
  }
  return h;
}

// A DIB's header: BITMAPINFOHEADER or one of its longer versions.
struct DibHeader {
  uint32_t headerSize = 0;
  int width = 0;
  int height = 0;  // positive; topDown says which row comes first
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
};

bool ReadDibHeader(std::string_view b, size_t at, DibHeader& dib) {
  if (b.size() < at || b.size() - at < 40) return false;
  dib.headerSize = Le32(b, at);
  if (dib.headerSize < 40 || dib.headerSize > b.size() - at) return false;
  int32_t width = LeInt32(b, at + 4);
  int32_t height = LeInt32(b, at + 8);
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  dib.width = width;
  dib.topDown = height < 0;
  dib.height = height < 0 ? -height : height;
  dib.bitCount = Le16(b, at + 14);
  dib.compression = Le32(b, at + 16);
  return true;
}

ImageHeader BmpHeader(std::string_view b) {
  ImageHeader h{ImageKind::kBmp};
  DibHeader dib;
  if (b.size() < 14 || !ReadDibHeader(b, 14, dib)) return h;
  h.width = dib.width;
  h.height = dib.height;
  return h;
}

struct IcoEntry {
  int width = 0;
  int height = 0;
  uint16_t bitCount = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

// The largest entry of an icon's directory (more colours win a tie); false
// when the directory is cut short.
bool LargestIcoEntry(std::string_view b, IcoEntry& best) {
  size_t count = Le16(b, 4);
  if ((b.size() - 6) / 16 < count) return false;
  for (size_t i = 0; i < count; ++i) {
    size_t at = 6 + i * 16;
    IcoEntry e;
    e.width = Byte(b, at) == 0 ? 256 : Byte(b, at);
    e.height = Byte(b, at + 1) == 0 ? 256 : Byte(b, at + 1);
    e.bitCount = Le16(b, at + 6);
    e.size = Le32(b, at + 8);
    e.offset = Le32(b, at + 12);
    long area = static_cast<long>(e.width) * e.height;
    long bestArea = static_cast<long>(best.width) * best.height;
    if (i == 0 || area > bestArea || (area == bestArea && e.bitCount > best.bitCount)) best = e;
  }
  return true;
}

ImageHeader IcoHeader(std::string_view b) {
  ImageHeader h{ImageKind::kIco};
  IcoEntry e;
  if (!LargestIcoEntry(b, e)) return h;
  h.width = e.width;
  h.height = e.height;
  return h;
}

bool SidesWithinCaps(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

uint32_t Premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | channel(argb >> 16 & 0xFF) << 16 | channel(argb >> 8 & 0xFF) << 8 |
         channel(argb & 0xFF);
}

// Uncompressed 24- or 32-bit pixels of a DIB whose rows start at `pixelsAt`.
// An icon's DIB has twice its height (the colour rows, then a 1-bit AND mask)
// and takes its transparency from its alpha, else from the mask. A 32-bit
// picture whose alpha is zero throughout is opaque.
std::shared_ptr<const Pixmap> DecodeDib(std::string_view b, const DibHeader& dib, size_t pixelsAt,
                                        bool icon) {
  if (dib.compression != 0 || (dib.bitCount != 24 && dib.bitCount != 32)) return nullptr;
  int width = dib.width;
  int height = icon ? dib.height / 2 : dib.height;
  if (!SidesWithinCaps(width, height)) return nullptr;
  size_t stride = (static_cast<size_t>(width) * dib.bitCount + 31) / 32 * 4;
  size_t colourBytes = stride * height;
  if (pixelsAt > b.size() || b.size() - pixelsAt < colourBytes) return nullptr;

  auto out = std::make_shared<Pixmap>();
  out->width = width;
  out->height = height;
  out->pixels.resize(static_cast<size_t>(width) * height);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    size_t row = pixelsAt + (dib.topDown ? y : height - 1 - y) * stride;
    uint32_t* dst = &out->pixels[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      if (dib.bitCount == 32) {
        dst[x] = Le32(b, row + static_cast<size_t>(x) * 4);
        anyAlpha = anyAlpha || (dst[x] >> 24) != 0;
      } else {
        size_t at = row + static_cast<size_t>(x) * 3;
        dst[x] = 0xFF000000u | static_cast<uint32_t>(Byte(b, at + 2)) << 16 |
                 static_cast<uint32_t>(Byte(b, at + 1)) << 8 | Byte(b, at);
      }
    }
  }
  if (anyAlpha) {
    for (uint32_t& p : out->pixels) p = Premultiply(p);
    return out;
  }
  for (uint32_t& p : out->pixels) p |= 0xFF000000u;
  if (!icon) return out;

  // The AND mask: a set bit is a transparent pixel.
  size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
  size_t maskAt = pixelsAt + colourBytes;
  if (b.size() - maskAt < maskStride * height) return nullptr;
  for (int y = 0; y < height; ++y) {
    size_t row = maskAt + (dib.topDown ? y : height - 1 - y) * maskStride;
    for (int x = 0; x < width; ++x) {
      if (Byte(b, row + x / 8) & (0x80 >> (x % 8)))
        out->pixels[static_cast<size_t>(y) * width + x] = 0;
    }
  }
  return out;
}

std::shared_ptr<const Pixmap> DecodeBmp(std::string_view b) {
  DibHeader dib;
  if (b.size() < 14 || !ReadDibHeader(b, 14, dib)) return nullptr;
  uint32_t pixelsAt = Le32(b, 10);
  if (pixelsAt < 14 + dib.headerSize) return nullptr;
  return DecodeDib(b, dib, pixelsAt, /*icon=*/false);
}

std::shared_ptr<const Pixmap> DecodeIco(std::string_view b) {
  IcoEntry e;
  if (!LargestIcoEntry(b, e)) return nullptr;
  if (e.offset > b.size() || b.size() - e.offset < e.size) return nullptr;
  std::string_view entry = b.substr(e.offset, e.size);
  if (IsPng(entry)) return detail::DecodePng(entry);
  DibHeader dib;
  if (!ReadDibHeader(entry, 0, dib)) return nullptr;
  // 24- and 32-bit entries have no colour table: the pixels follow the header.
  return DecodeDib(entry, dib, dib.headerSize, /*icon=*/true);
}

}  // namespace

namespace detail {

bool PngWithinCaps(std::string_view bytes) {
  if (bytes.size() > kMaxImageFileBytes || !IsPng(bytes)) return false;
  ImageHeader h = PngHeader(bytes);
  return SidesWithinCaps(h.width, h.height);
}

bool JpegWithinCaps(std::string_view bytes) {
  if (bytes.size() > kMaxImageFileBytes || !IsJpeg(bytes)) return false;
  ImageHeader h = JpegHeader(bytes);
  return SidesWithinCaps(h.width, h.height);
}

}  // namespace detail

ImageHeader ReadImageHeader(std::string_view bytes) {
  if (IsPng(bytes)) return PngHeader(bytes);
  if (IsBmp(bytes)) return BmpHeader(bytes);
  if (IsIco(bytes)) return IcoHeader(bytes);
  if (IsJpeg(bytes)) return JpegHeader(bytes);
  return ImageHeader{};
}

bool ImageWithinCaps(std::string_view bytes) {
  if (bytes.size() > kMaxImageFileBytes) return false;
  ImageHeader h = ReadImageHeader(bytes);
  return h.kind != ImageKind::kUnknown && SidesWithinCaps(h.width, h.height);
}

std::shared_ptr<const Pixmap> DecodeImage(std::string_view bytes) {
  if (!ImageWithinCaps(bytes)) return nullptr;
  switch (ReadImageHeader(bytes).kind) {
    case ImageKind::kPng:
      return detail::DecodePng(bytes);
    case ImageKind::kBmp:
      return DecodeBmp(bytes);
    case ImageKind::kIco:
      return DecodeIco(bytes);
    case ImageKind::kJpeg:
      return detail::DecodeJpeg(bytes);
    default:
      return nullptr;
  }
}

bool PictureFileDecodes(std::u16string_view path) {
  std::string bytes;
  return ReadWholeFile(path, bytes, kMaxImageFileBytes) == 0 && DecodeImage(bytes) != nullptr;
}

}  // namespace platform
