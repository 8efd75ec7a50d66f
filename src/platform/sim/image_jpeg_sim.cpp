// JPEG pictures on the simulated machine: libjpeg decodes them straight into
// the pixmap's rows (BGRA bytes are 0xAARRGGBB words here, opaque). The
// header is checked against the caps before libjpeg sees the bytes, and once
// more from what libjpeg read; a progressive file with an endless run of
// scans is stopped, as a hostile file could otherwise keep it busy.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/image_decode.h"

namespace platform::detail {
namespace {

constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr, int) {}  // warnings (a cut-short file decodes what it has)

void CountScans(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    Fail(info);
}

// Fills `out` from the bytes; false when libjpeg gives up. Nothing with a
// destructor lives between the setjmp and a jump back to it.
bool Decode(std::string_view bytes, Pixmap& out) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = Fail;
  errors.base.emit_message = Quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  progress.progress_monitor = CountScans;
  info.progress = &progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 ||
      info.image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
      info.image_height > static_cast<JDIMENSION>(kMaxImageSide)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Grey, YCbCr and RGB files convert to BGRA; CMYK ones do not and fail.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0xFF000000u);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        &out.pixels[static_cast<size_t>(info.output_scanline) * out.width]);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::shared_ptr<const Pixmap> DecodeJpeg(std::string_view bytes) {
  if (!JpegWithinCaps(bytes)) return nullptr;
  auto out = std::make_shared<Pixmap>();
  if (!Decode(bytes, *out)) return nullptr;
  return out;
}

}  // namespace platform::detail
