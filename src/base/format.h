// A small printf-family formatter of our own, with the C99 meaning of
// vsnprintf: the result is the length the whole text needs, at most
// `size` − 1 bytes are written and the text is always terminated when `size`
// is not 0. The shipped Windows executable formats through it instead of the
// C library's (whose floating-point machinery is large); every platform can
// call it.
//
// Conversions: d i u o x X c s p % f F e E g G, with the flags "-+ #0", width
// and precision (numbers or *), and the sizes hh h l ll L j z t q I32 I64.
// %n writes nothing (its argument is skipped). %ls and %lc write wide
// characters below 128 as they are and the others as '?'. Floating point
// goes through long double: up to 18 significant digits are exact, beyond that
// the digits are approximate (the C library's are exact).
#pragma once

#include <cstdarg>
#include <cstddef>

namespace cf {

int VFormat(char* buffer, size_t size, const char* format, va_list args);
int Format(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace cf
