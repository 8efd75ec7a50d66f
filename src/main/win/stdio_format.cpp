// The C library's formatted output for the shipped Windows executable.
//
// The mingw-w64 runtime's own C99 printf family draws its floating-point
// conversion machinery into the file (some 18 KB). The installer's formatted
// output (snprintf and vsnprintf, and the XML library's vfprintf) all reaches
// these two entry points, so the executable defines them itself on top of
// the project's formatter; the runtime's versions are then never linked.
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "base/format.h"

extern "C" int __cdecl __mingw_vsnprintf(char* buffer, size_t size, const char* format,
                                         va_list args) {
  return cf::VFormat(buffer, size, format, args);
}

extern "C" int __cdecl __mingw_vfprintf(FILE* file, const char* format, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  const int n = cf::VFormat(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return -1;
  }
  const char* text = small;
  std::unique_ptr<char[]> big;
  if (static_cast<size_t>(n) >= sizeof small) {
    big.reset(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    if (!big) {
      va_end(again);
      return -1;
    }
    cf::VFormat(big.get(), static_cast<size_t>(n) + 1, format, again);
    text = big.get();
  }
  va_end(again);
  return std::fwrite(text, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n) ? n : -1;
}
