/*
 * Tests the picture readers of image.h on PNG, BMP, ICO and JPEG bytes built in memory or read
 * from JPEG fixtures, checking what ReadImageHeader, ImageWithinCaps and DecodeImage make of them.
 * The byte writers feed the PNG chunk, BMP header and ICO directory builders, which the tests
 * combine into whole files or then cut, patch or pad into truncated, inconsistent or oversized
 * input. Decoded pixels are compared as premultiplied 0xAARRGGBB values read through Pixmap::At,
 * with row 0 at the top.
 */
#include "platform/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace platform {
namespace {

// Low byte first, and only the low 16 bits of v are written: 0x1234 appends 0x34 then 0x12.
void PutLe16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
}
// Low half first, so 40 becomes the bytes 28 00 00 00, as BMP and ICO headers store it.
void PutLe32(std::string& s, uint32_t v) {
  PutLe16(s, v & 0xFFFF);
  PutLe16(s, v >> 16);
}
// Most significant byte first, the order of PNG chunk lengths, CRCs and IHDR sizes.
void PutBe32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift & 0xFF));
}

const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

// The length counts only the data, while the CRC covers the type and the data together; an empty
// IEND is therefore length 0, the 4 type bytes, and the CRC of those 4 bytes.
void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutBe32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  PutBe32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}

// The 13 IHDR bytes: width, height, bit depth 8, colour type 6, then zero compression, filter and
// interlace methods.
std::string Ihdr(uint32_t width, uint32_t height) {
  std::string d;
  PutBe32(d, width);
  PutBe32(d, height);
  d += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  return d;
}

// A PNG of straight-alpha RGBA pixels (0xAARRGGBB), rows unfiltered.
std::string MakePng(int width, int height, const std::vector<uint32_t>& argb) {
  // Each row starts with filter byte 0 and then carries R, G, B, A taken out of 0xAARRGGBB, so a 2
  // × 2 picture gives 2 × (1 + 8) = 18 raw bytes.
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      uint32_t p = argb[static_cast<size_t>(y) * width + x];
      raw += {static_cast<char>(p >> 16 & 0xFF), static_cast<char>(p >> 8 & 0xFF),
              static_cast<char>(p & 0xFF), static_cast<char>(p >> 24)};
    }
  }
  // compressBound sizes the buffer for the worst case; compress writes the real length back into
  // size, which the resize then keeps.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::string png = kPngSignature;
  PutChunk(png, "IHDR", Ihdr(width, height));
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  return png;
}

// A BITMAPINFOHEADER.
std::string InfoHeader(int32_t width, int32_t height, int bits, uint32_t compression = 0) {
  // 40 bytes in all: 4 + 4 + 4 + 2 + 2 + 4 fixed fields and 20 zero bytes for image size,
  // resolutions and colour counts; a negative height marks a top-down picture.
  std::string h;
  PutLe32(h, 40);
  PutLe32(h, static_cast<uint32_t>(width));
  PutLe32(h, static_cast<uint32_t>(height));
  PutLe16(h, 1);
  PutLe16(h, bits);
  PutLe32(h, compression);
  h += std::string(20, '\0');
  return h;
}

// Rows as the file stores them (first stored row first), each padded to 4 bytes.
std::string Rows(int width, int bits, const std::vector<std::vector<uint32_t>>& rows) {
  // A 32-bit pixel goes out as its little-endian dword (B, G, R, A); a 24-bit one as B, G, R with
  // its top byte dropped.
  std::string out;
  for (const auto& row : rows) {
    std::string r;
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x];
      if (bits == 32) {
        PutLe32(r, p);
      } else {
        r += {static_cast<char>(p & 0xFF), static_cast<char>(p >> 8 & 0xFF),
              static_cast<char>(p >> 16 & 0xFF)};
      }
    }
    // Rounds each row up to a multiple of 4: width 3 at 24 bits gives 9 bytes, stored as 12.
    r.resize((r.size() + 3) / 4 * 4, '\0');
    out += r;
  }
  return out;
}

// The 14-byte file header: "BM", the total size, a zero dword for the two reserved words, and the
// pixel offset 14 + 40 = 54.
std::string MakeBmp(int32_t width, int32_t height, int bits, const std::string& pixels) {
  std::string info = InfoHeader(width, height, bits);
  std::string file = "BM";
  PutLe32(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
  PutLe32(file, 0);
  PutLe32(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + pixels;
}

// One icon entry: bits goes into the directory's bit count, data is placed after the directory
// unchanged.
struct IcoImage {
  int dirWidth;  // as the directory says it (256 is stored as 0)
  int dirHeight;
  int bits;
  std::string data;  // a DIB (header with doubled height, pixels, mask) or a PNG
};

// Header of reserved 0, type 1 and the count, then a 16-byte entry per image, then the data in the
// same order; with three images the first data starts at 6 + 48 = 54.
std::string MakeIco(const std::vector<IcoImage>& images) {
  std::string ico;
  PutLe16(ico, 0);
  PutLe16(ico, 1);
  PutLe16(ico, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const auto& image : images) {
    // The & 0xFF is what stores a width or height of 256 as 0.
    ico.push_back(static_cast<char>(image.dirWidth & 0xFF));
    ico.push_back(static_cast<char>(image.dirHeight & 0xFF));
    ico += std::string(2, '\0');
    PutLe16(ico, 1);
    PutLe16(ico, image.bits);
    PutLe32(ico, static_cast<uint32_t>(image.data.size()));
    PutLe32(ico, offset);
    offset += static_cast<uint32_t>(image.data.size());
  }
  for (const auto& image : images) ico += image.data;
  return ico;
}

// A 32-bit icon DIB of one colour per row (bottom-up) and the mask rows given
// (bottom-up, one byte per row is enough for widths up to 8, padded to 4).
std::string IconDib(int width, int height, const std::vector<std::vector<uint32_t>>& rows,
                    const std::vector<uint8_t>& mask) {
  // The header height is doubled because an icon DIB counts its colour rows and its mask rows
  // together; each mask byte is followed by three zero bytes.
  std::string dib = InfoHeader(width, height * 2, 32) + Rows(width, 32, rows);
  for (uint8_t m : mask) dib += std::string{static_cast<char>(m), 0, 0, 0};
  return dib;
}

// A JPEG fixture the build wrote with libjpeg (tests/fixtures/jpeg).
std::string JpegFixture(const char* name) {
  // Empty when the file cannot be read, which the JPEG test asserts against.
  return testsupport::ReadHostFile(testsupport::FixturePath(std::string("jpeg/") + name));
}

// A JPEG made of SOI and the segments given, each a marker and its body.
std::string Jpeg(const std::vector<std::pair<uint8_t, std::string>>& segments) {
  // Each segment is FF, its marker, a big-endian length that includes its own two bytes, and the
  // body: "hi" gets length 4. No end marker is appended.
  std::string j("\xFF\xD8", 2);
  for (const auto& [marker, body] : segments) {
    j += {'\xFF', static_cast<char>(marker)};
    j += {static_cast<char>((body.size() + 2) >> 8), static_cast<char>((body.size() + 2) & 0xFF)};
    j += body;
  }
  return j;
}

// A baseline frame header's body: precision 8, height, width, one component.
std::string Sof(int width, int height) {
  // Nine bytes, so the segment length is 11; the component is id 1, sampling 0x11, quantisation
  // table 0.
  return {8,
          static_cast<char>(height >> 8),
          static_cast<char>(height & 0xFF),
          static_cast<char>(width >> 8),
          static_cast<char>(width & 0xFF),
          1,
          1,
          0x11,
          0};
}

// The fixture with its frame header's size replaced (its data unchanged).
std::string WithFrameSize(std::string jpeg, int width, int height) {
  // Finds the first FF C0 or FF C1 (the mask folds C1 onto C0); height sits 5 and 6 bytes after
  // the FF, width 7 and 8, and the bound keeps at + 8 inside the string.
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (static_cast<uint8_t>(jpeg[at]) == 0xFF &&
        (static_cast<uint8_t>(jpeg[at + 1]) & 0xFE) == 0xC0) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
  }
  // The test then fails, but still gets the bytes back unchanged.
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// Header reading reports the size the bytes claim even when it is over the caps (20000 × 20000)
// and needs no pixel data: the ICO entries hold just "x", "y" and "z". A header cut short gives 0
// × 0, even the BMP cut at 30 bytes, which already holds width and height. The JPEG cases expect
// the reader to skip a comment and an extra FF fill byte, to take a progressive C2 frame, to stop
// at a scan (DA) met before any frame, and to give 0 × 0 when a segment length runs past the end.
TEST(ImageHeader, KindAndSize) {
  std::string png20000 = kPngSignature;
  PutChunk(png20000, "IHDR", Ihdr(20000, 20000));
  std::string ico = MakeIco({{16, 16, 32, "x"}, {0, 0, 32, "y"}, {48, 48, 32, "z"}});
  struct Case {
    const char* name;
    std::string bytes;
    ImageKind kind;
    int width, height;
  } cases[] = {
      {"png", MakePng(3, 2, std::vector<uint32_t>(6)), ImageKind::kPng, 3, 2},
      {"png cut before IHDR", kPngSignature + std::string("\0\0\0\x0d", 4), ImageKind::kPng, 0, 0},
      {"png huge header", png20000, ImageKind::kPng, 20000, 20000},
      {"bmp bottom-up", MakeBmp(5, 7, 24, ""), ImageKind::kBmp, 5, 7},
      {"bmp top-down", MakeBmp(5, -7, 32, ""), ImageKind::kBmp, 5, 7},
      {"bmp cut in header", MakeBmp(5, 7, 24, "").substr(0, 30), ImageKind::kBmp, 0, 0},
      {"ico largest entry, 0 is 256", ico, ImageKind::kIco, 256, 256},
      {"ico directory cut", ico.substr(0, 30), ImageKind::kIco, 0, 0},
      {"jpeg cut before its frame", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), ImageKind::kJpeg,
       0, 0},
      {"jpeg from libjpeg", JpegFixture("quadrants.jpg"), ImageKind::kJpeg, 32, 32},
      {"jpeg progressive", JpegFixture("quadrants_progressive.jpg"), ImageKind::kJpeg, 32, 32},
      {"jpeg frame after a comment and fill bytes",
       Jpeg({{0xFE, "hi"}}) + "\xFF" + Jpeg({{0xC2, Sof(300, 200)}}).substr(2), ImageKind::kJpeg,
       300, 200},
      {"jpeg huge frame", Jpeg({{0xC0, Sof(20000, 20000)}}), ImageKind::kJpeg, 20000, 20000},
      {"jpeg scan before any frame", Jpeg({{0xDA, "x"}, {0xC0, Sof(3, 3)}}), ImageKind::kJpeg, 0,
       0},
      {"jpeg segment past the end", Jpeg({{0xE1, std::string(10, 'x')}}).substr(0, 8),
       ImageKind::kJpeg, 0, 0},
      {"jpeg frame header cut", Jpeg({{0xC0, Sof(3, 3)}}).substr(0, 8), ImageKind::kJpeg, 0, 0},
      {"text", "hello", ImageKind::kUnknown, 0, 0},
      {"empty", "", ImageKind::kUnknown, 0, 0},
  };
  // SCOPED_TRACE puts the case name on any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHeader h = ReadImageHeader(c.bytes);
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
  }
  // The same 20000 × 20000 PNG whose header reads fine must be refused by both the cap check and
  // the decoder.
  EXPECT_FALSE(ImageWithinCaps(png20000));
  EXPECT_EQ(DecodeImage(png20000), nullptr);
}

TEST(DecodeImage, Bmp24BottomUpWithRowPadding) {
  // Width 3: 9 bytes of colour and 3 of padding a row. Stored bottom row first.
  std::string bmp = MakeBmp(
      3, 2, 24,
      Rows(3, 24, {{0x000000FF, 0x0000FF00, 0x00FF0000}, {0x00102030, 0x00405060, 0x00708090}}));
  // With a positive height the first stored row is the bottom one, so At(0, 0) comes from the
  // second vector: 0x00102030 turns into 0xFF102030, a 24-bit pixel being opaque.
  auto image = DecodeImage(bmp);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 3);
  ASSERT_EQ(image->height, 2);
  EXPECT_EQ(image->At(0, 0), 0xFF102030u);
  EXPECT_EQ(image->At(2, 0), 0xFF708090u);
  EXPECT_EQ(image->At(0, 1), 0xFF0000FFu);
  EXPECT_EQ(image->At(1, 1), 0xFF00FF00u);
  EXPECT_EQ(image->At(2, 1), 0xFFFF0000u);
}

TEST(DecodeImage, Bmp32TopDownPremultipliesAlpha) {
  std::string bmp =
      MakeBmp(2, -2, 32, Rows(2, 32, {{0xFFFF0000, 0x80FF0000}, {0x00123456, 0xFF00FF00}}));
  // Negative height makes the first stored row the top one; 0x80FF0000 premultiplies red to 0xFF ×
  // 0x80 / 255 = 0x80, and alpha 0 makes the whole pixel 0.
  auto image = DecodeImage(bmp);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image->At(1, 0), 0x80800000u);
  EXPECT_EQ(image->At(0, 1), 0u);
  EXPECT_EQ(image->At(1, 1), 0xFF00FF00u);
}

TEST(DecodeImage, Bmp32WithoutAlphaIsOpaque) {
  std::string bmp = MakeBmp(2, 1, 32, Rows(2, 32, {{0x00FF0000, 0x00000080}}));
  // Every alpha byte is 0 here, and the test expects the colours to come back opaque instead of
  // transparent.
  auto image = DecodeImage(bmp);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image->At(1, 0), 0xFF000080u);
}

TEST(DecodeImage, IcoTakesLargestEntryAndItsAlpha) {
  std::string small = IconDib(1, 1, {{0xFF0000FF}}, {0});
  // 2 x 2, bottom row first: the top row is red (one half transparent),
  // the bottom green. The mask says "all transparent" but alpha wins.
  std::string large =
      IconDib(2, 2, {{0xFF00FF00, 0xFF00FF00}, {0xFFFF0000, 0x80FF0000}}, {0xC0, 0xC0});
  // The 1 × 1 entry is listed first, yet the 2 × 2 one must be chosen. Mask 0xC0 sets the two
  // leftmost bits, masking both pixels of each row, yet the alpha of 0x80FF0000 still gives
  // 0x80800000.
  auto image = DecodeImage(MakeIco({{1, 1, 32, small}, {2, 2, 32, large}}));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 2);
  ASSERT_EQ(image->height, 2);
  EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image->At(1, 0), 0x80800000u);
  EXPECT_EQ(image->At(0, 1), 0xFF00FF00u);
}

TEST(DecodeImage, IcoWithoutAlphaUsesAndMask) {
  // Bottom row: left pixel masked; top row: right pixel masked.
  std::string dib =
      IconDib(2, 2, {{0x000000FF, 0x000000FF}, {0x00FF0000, 0x00FF0000}}, {0x80, 0x40});
  // With no alpha a set mask bit makes a pixel 0: 0x80 masks the bottom row's left pixel (0, 1),
  // 0x40 the top row's right pixel (1, 0), and the rest come back opaque.
  auto image = DecodeImage(MakeIco({{2, 2, 32, dib}}));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image->At(1, 0), 0u);
  EXPECT_EQ(image->At(0, 1), 0u);
  EXPECT_EQ(image->At(1, 1), 0xFF0000FFu);
}

TEST(DecodeImage, PngAndPngInsideIco) {
  std::vector<uint32_t> argb = {0xFFFF0000, 0x800000FF, 0x00FFFFFF, 0xFF00FF00};
  std::string png = MakePng(2, 2, argb);
  // Both the bare PNG and the same bytes as an ICO entry must decode alike; the premultiplied blue
  // of 0x800000FF may land a step from 0x80, so it is checked with a tolerance of 1.
  for (const std::string& bytes : {png, MakeIco({{2, 2, 32, png}})}) {
    auto image = DecodeImage(bytes);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 2);
    ASSERT_EQ(image->height, 2);
    EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image->At(1, 0) >> 24, 0x80u);
    EXPECT_NEAR(static_cast<int>(image->At(1, 0) & 0xFF), 0x80, 1);
    EXPECT_EQ(image->At(0, 1), 0u);
    EXPECT_EQ(image->At(1, 1), 0xFF00FF00u);
  }
}

// JPEG through the platform's decoder (libjpeg on the sim, GDI+ on Windows):
// flat quadrants come back in their colours, within what the compression
// moves them; every pixel opaque.
TEST(DecodeImage, Jpeg) {
  struct Case {
    const char* file;
    uint32_t colours[4];  // top left, top right, bottom left, bottom right
  } cases[] = {
      {"quadrants.jpg", {0xFFE03030, 0xFF30C050, 0xFF3060E0, 0xFFFFFFFF}},
      {"quadrants_progressive.jpg", {0xFFE03030, 0xFF30C050, 0xFF3060E0, 0xFFFFFFFF}},
      {"quadrants_grey.jpg", {0xFF202020, 0xFF606060, 0xFFA0A0A0, 0xFFE0E0E0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = JpegFixture(c.file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(ImageWithinCaps(bytes));
    auto image = DecodeImage(bytes);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 32);
    ASSERT_EQ(image->height, 32);
    // The middle of each 16 × 16 quadrant, away from the edges that compression blurs; each
    // channel may be off by 6.
    const int centres[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    for (int q = 0; q < 4; ++q) {
      const uint32_t got = image->At(centres[q][0], centres[q][1]);
      EXPECT_EQ(got >> 24, 0xFFu);
      for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF),
                    static_cast<int>(c.colours[q] >> shift & 0xFF), 6)
            << "quadrant " << q;
    }
  }
  auto logo = DecodeImage(JpegFixture("logo.jpg"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width, 72);
}

TEST(DecodeImage, RefusesWhatIsOverTheCapsCutShortOrInconsistent) {
  std::string bmp =
      MakeBmp(4, 4, 24, Rows(4, 24, std::vector<std::vector<uint32_t>>(4, {1, 2, 3, 4})));
  std::string dib = IconDib(2, 2, {{0, 0}, {0, 0}}, {0, 0});
  std::string icoPastEnd = MakeIco({{2, 2, 32, dib}});
  // Byte 12 of the first entry is the low byte of its offset: 22 becomes 127, past the 6 + 16 + 64
  // = 86-byte file.
  icoPastEnd[6 + 12] = 0x7F;  // the entry's offset beyond the file
  std::string icoSizePastEnd = MakeIco({{2, 2, 32, dib}});
  // Byte 8 of the entry is the low byte of its size, set to 65, one more than the 64-byte DIB.
  icoSizePastEnd[6 + 8] = static_cast<char>(dib.size() + 1);
  std::string hugePng = kPngSignature;
  PutChunk(hugePng, "IHDR", Ihdr(20000, 20000));
  std::string wideBmp =
      MakeBmp(kMaxImageSide + 1, 1, 24, std::string((kMaxImageSide + 1) * 3 + 1, '\0'));
  std::string bmpOffsetPastEnd = bmp;
  // The pixel offset of 54 becomes 240, beyond the 54 + 4 × 12 = 102-byte file.
  bmpOffsetPastEnd[10] = static_cast<char>(0xF0);
  std::string rle = bmp;
  rle[14 + 16] = 1;  // BI_RLE8
  // A valid BMP padded to exactly one byte over kMaxImageFileBytes.
  std::string oversized = bmp + std::string(kMaxImageFileBytes + 1 - bmp.size(), '\0');
  // Only an info header claiming 20000 wide and 40000 doubled high, with no pixels behind it.
  std::string icoHugeDib = MakeIco({{0, 0, 32, InfoHeader(20000, 40000, 32)}});
  std::string icoHugePng = MakeIco({{0, 0, 32, hugePng}});
  // An empty mask leaves the DIB ending right after its colour rows.
  std::string icoMaskMissing = MakeIco({{2, 2, 32, IconDib(2, 2, {{0, 0}, {0, 0}}, {})}});

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated bmp", bmp.substr(0, bmp.size() - 1)},
      {"bmp pixels offset past the end", bmpOffsetPastEnd},
      {"compressed bmp", rle},
      {"bmp wider than the cap", wideBmp},
      {"file one byte over the cap", oversized},
      {"ico entry offset past the end", icoPastEnd},
      {"ico entry size past the end", icoSizePastEnd},
      {"ico entry a huge dib", icoHugeDib},
      {"ico entry a huge png", icoHugePng},
      {"ico mask missing", icoMaskMissing},
      {"png header only", hugePng},
      {"png cut in its data", MakePng(2, 2, std::vector<uint32_t>(4)).substr(0, 40)},
      {"jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
      {"jpeg wider than the cap",
       WithFrameSize(JpegFixture("quadrants.jpg"), kMaxImageSide + 1, 32)},
      {"jpeg of no height", WithFrameSize(JpegFixture("quadrants.jpg"), 32, 0)},
      {"jpeg, only its headers", Jpeg({{0xC0, Sof(3, 3)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeImage(c.bytes), nullptr);
  }
  // The unpatched BMP passes the caps and decodes, so each refusal above comes from its change.
  EXPECT_TRUE(ImageWithinCaps(bmp));
  EXPECT_NE(DecodeImage(bmp), nullptr);
  EXPECT_FALSE(ImageWithinCaps(oversized));
  EXPECT_FALSE(ImageWithinCaps(wideBmp));
}

}  // namespace
}  // namespace platform
