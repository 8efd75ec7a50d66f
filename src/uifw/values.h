// The value formats of layouts and resource tables: integers, colours,
// hexadecimal codes and font codes, read from UTF-8 attribute text.
#pragma once

#include <cstdint>
#include <string_view>

namespace uifw {

// A Windows COLORREF: red in the low byte, then green, then blue.
using ColorRef = uint32_t;

// Leading-integer reading of control attributes: an optional sign, then
// decimal digits up to the first other character; no digits give 0. Values
// beyond the 32-bit range stop at its ends.
int32_t LeadingInt(std::string_view text);

// XML integer reading of root and section attributes: leading white space,
// an optional sign and at least one digit, else `fallback`. Saturates like
// LeadingInt.
int32_t XmlInt(std::string_view text, int32_t fallback = 0);

// "RRGGBB" in either case. A two-digit group holding a character that is not
// a hexadecimal digit, or missing because the text is short, reads as 0;
// characters after the sixth are ignored.
ColorRef ParseColor(std::string_view text);

// A hexadecimal number, most significant digit first, no prefix: the first
// character that is not a hexadecimal digit, or more digits than 32 bits
// hold, makes the whole value 0. Empty text is 0.
uint32_t ParseHexCode(std::string_view text);

// A font code: a hexadecimal code of at most 16 bits (a longer one is 0).
uint16_t ParseFontCode(std::string_view text);

// COLORREF → the canvas's 0xAARRGGBB.
constexpr uint32_t ToArgb(ColorRef c, uint8_t alpha = 255) {
  return (uint32_t{alpha} << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Clamps a coordinate to the range windows can use (±32767).
constexpr int32_t ClampCoordinate(int64_t v) {
  return v < -32767 ? -32767 : (v > 32767 ? 32767 : static_cast<int32_t>(v));
}

}  // namespace uifw
