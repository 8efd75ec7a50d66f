// Text helpers shared by every layer: UTF-8 <-> UTF-16 and ordinal,
// case-insensitive comparison. Conversions through the system code page are a
// property of the machine and live in the platform (platform/codepage.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cf::text {

// Decodes UTF-8; malformed sequences become U+FFFD. A leading byte-order mark
// is kept (callers that must skip it do so on purpose).
std::u16string FromUtf8(std::string_view utf8);

// Encodes UTF-16; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);

// Widens 7-bit ASCII (for literals and protocol words); bytes above 127 map to
// the same code point, as Latin-1 would.
std::u16string FromAscii(std::string_view ascii);

// Lower-case mapping of the letters that Windows folds in its ordinal
// case-insensitive comparisons for the scripts this product meets: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic. Other characters are kept.
char16_t ToLower(char16_t c);
std::u16string ToLower(std::u16string_view text);

// A decimal integer as the installer reads numbers from its command line and
// its INI files: an optional sign, then digits up to the first other
// character; no digits give 0. Values beyond the 32-bit range stop at its
// ends instead of wrapping.
int32_t ReadDecimal(std::u16string_view text);

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix);

// Ordinal comparison after lower-casing both sides: <0, 0, >0.
int CompareIgnoreCase(std::u16string_view a, std::u16string_view b);

// `folder` and `name` with one backslash between them, whether or not the
// folder ends in one (an empty folder gives the name alone).
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

}  // namespace cf::text
