/*
 * Turns attribute text into numbers. LeadingInt and XmlInt read a signed decimal prefix through
 * ReadSigned, which saturates at the int32 range instead of overflowing; XmlInt also skips leading
 * whitespace and returns a caller fallback. ParseColor reads up to three hex pairs, ParseHexCode a
 * string that must be all hex digits, and ParseFontCode narrows that to 16 bits.
 */
#include "uifw/values.h"

#include <algorithm>
#include <limits>

namespace uifw {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads [sign]digits from the start of `text`; false when no digit follows.
bool ReadSigned(std::string_view text, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t first = i;
  int64_t v = 0;
  // The negative limit is 2147483648, one above the positive, so "-2147483648" reads exactly; once
  // v reaches the limit later digits are skipped, so "99999999999" stops at 2147483647.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                 : int64_t{std::numeric_limits<int32_t>::max()};
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v < limit) v = std::min<int64_t>(limit, v * 10 + (text[i] - '0'));
  }
  if (i == first) return false;
  out = static_cast<int32_t>(negative ? -v : v);
  return true;
}

}  // namespace

int32_t LeadingInt(std::string_view text) {
  int32_t v = 0;
  return ReadSigned(text, v) ? v : 0;
}

int32_t XmlInt(std::string_view text, int32_t fallback) {
  size_t i = 0;
  // Only XmlInt skips leading whitespace; LeadingInt(" 5") returns 0.
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  int32_t v = 0;
  return ReadSigned(text.substr(i), v) ? v : fallback;
}

ColorRef ParseColor(std::string_view text) {
  ColorRef result = 0;
  for (int group = 0; group < 3; ++group) {
    const size_t at = static_cast<size_t>(group) * 2;
    if (at + 2 > text.size()) break;
    const int hi = HexDigit(text[at]);
    const int lo = HexDigit(text[at + 1]);
    // A bad pair leaves its byte 0 while later pairs are still read; text too short for the next
    // pair ends reading.
    if (hi < 0 || lo < 0) continue;
    result |= static_cast<ColorRef>(hi * 16 + lo) << (8 * group);
  }
  return result;
}

uint32_t ParseHexCode(std::string_view text) {
  if (text.size() > 8) {
    // More digits than the value holds: over-long codes are invalid, unless
    // the surplus is leading zeros.
    const size_t surplus = text.size() - 8;
    for (size_t i = 0; i < surplus; ++i)
      if (text[i] != '0') return 0;
    text.remove_prefix(surplus);
  }
  uint32_t v = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return 0;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

uint16_t ParseFontCode(std::string_view text) {
  const uint32_t v = ParseHexCode(text);
  // Codes past 16 bits give 0 rather than being truncated.
  return v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

}  // namespace uifw
