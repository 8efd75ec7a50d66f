// Code-page conversions of the simulated machine, through iconv. Characters
// the code page lacks become '?', undecodable bytes U+FFFD, as the Windows
// conversions do without strict flags.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "base/text.h"
#include "platform/codepage.h"
#include "platform/system_info.h"

namespace platform {
namespace {

// Code pages that iconv names differently are spelled out here. Any other number becomes "CP" plus
// the number; for example, 936 gives "CP936".
std::string IconvName(uint32_t code_page) {
  switch (code_page) {
    case kCodePageUtf8:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    case 54936:
      return "GB18030";
    default:
      return "CP" + std::to_string(code_page);
  }
}

class Converter {
 public:
  // iconv_open returns (iconv_t)-1 on failure. ok() tests for that value, and the destructor
  // closes only a descriptor that opened.
  Converter(const std::string& to, const std::string& from)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts one chunk; false on an invalid or incomplete sequence at the
  // start of the input.
  bool Step(const char*& in, size_t& in_left, std::string& out) {
    // E2BIG only means this 256-byte buffer is full. The conversion is then still good, and the
    // callers loop and call Step again.
    char buffer[256];
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t r = ::iconv(cd_, const_cast<char**>(&in), &in_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    // On an invalid or incomplete sequence, the state is reset so the next call starts clean; `in`
    // is left at the offending bytes.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string ToCodePage(uint32_t code_page, std::u16string_view text) {
  if (code_page == kCodePageUtf8) return cf::text::ToUtf8(text);
  Converter conv(IconvName(code_page), "UTF-16LE");
  std::string out;
  if (!conv.ok()) return out;
  const char* in = reinterpret_cast<const char*>(text.data());
  // UTF-16LE input is measured in bytes, two per code unit.
  size_t left = text.size() * 2;
  while (left > 0) {
    if (!conv.Step(in, left, out)) {
      // Skip the character the code page lacks (a surrogate pair is one).
      const char16_t c =
          static_cast<char16_t>(static_cast<uint8_t>(in[0]) | (static_cast<uint8_t>(in[1]) << 8));
      // A high surrogate followed by another unit skips 4 bytes, so the pair yields a single '?'.
      // A lone high surrogate at the end skips only 2.
      size_t skip = (c >= 0xD800 && c <= 0xDBFF && left >= 4) ? 4 : 2;
      out.push_back('?');
      in += skip;
      left -= skip;
    }
  }
  return out;
}

std::u16string FromCodePage(uint32_t code_page, std::string_view bytes) {
  if (code_page == kCodePageUtf8) return cf::text::FromUtf8(bytes);
  Converter conv("UTF-16LE", IconvName(code_page));
  std::u16string result;
  if (!conv.ok()) return result;
  std::string out;
  const char* in = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    if (!conv.Step(in, left, out)) {
      // Appends U+FFFD as its little-endian bytes FD FF, then skips one bad byte per replacement.
      out.append("\xFD\xFF", 2);
      ++in;
      --left;
    }
  }
  // Each pair of output bytes is joined little-endian into one UTF-16 unit.
  result.resize(out.size() / 2);
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = static_cast<char16_t>(static_cast<uint8_t>(out[2 * i]) |
                                      (static_cast<uint8_t>(out[2 * i + 1]) << 8));
  return result;
}

std::string ToAnsi(std::u16string_view text) { return ToCodePage(SystemCodePage(), text); }
std::u16string FromAnsi(std::string_view bytes) { return FromCodePage(SystemCodePage(), bytes); }

}  // namespace platform
