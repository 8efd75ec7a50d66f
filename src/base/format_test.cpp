/*
 * Checks cf::Format against std::snprintf on the same calls. Same formats into two 512-byte
 * buffers and expects equal text and an equal returned length. The tests cover integer conversions
 * with their sizes, flags, widths and precisions, narrow and wide text, floating point across edge
 * values, infinities and NaN, short or absent buffers, and the handling of %n and of unknown or
 * lone conversions. Values whose exact digits go beyond what long double holds are checked only by
 * length and leading characters.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Our text and the C library's for the same call.
template <typename... Args>
void Same(const char* format, Args... args) {
  char ours[512], theirs[512];
  const int n = cf::Format(ours, sizeof ours, format, args...);
  const int m = std::snprintf(theirs, sizeof theirs, format, args...);
  EXPECT_EQ(std::string(ours), std::string(theirs)) << "format \"" << format << "\"";
  EXPECT_EQ(n, m) << "format \"" << format << "\"";
}

TEST(Format, IntegersAsTheCLibraryWritesThem) {
  Same("%d|%i|%u|%x|%X|%o", 0, -7, 42u, 0xbeefu, 0xBEEFu, 8u);
  Same("%5d|%-5d|%05d|%+d|% d|%.3d|%.0d|%5.3d", 42, 42, -42, 42, 42, 7, 0, -7);
  Same("%#x|%#X|%#o|%#x|%#o", 255u, 255u, 8u, 0u, 0u);
  Same("%ld|%lu|%lld|%llu|%llX", -123456789L, 4000000000UL, -9007199254740993LL,
       18446744073709551615ULL, 0x123456789abcdefULL);
  // As a short 70000 becomes 4464, and as a char 300 becomes 44, so the size letters must narrow
  // the promoted int.
  Same("%hd|%hu|%hhd|%hhu", 70000, 70000u, 300, 300u);
  Same("%zu|%zd|%jd", static_cast<size_t>(123), static_cast<ptrdiff_t>(-5),
       static_cast<intmax_t>(-1));
  // Each star takes an int before the value; the last field, width 8 and precision 5 for -4, comes
  // out as "  -00004".
  Same("%*d|%-*d|%.*d|%*.*d", 6, 1, 6, 2, 4, 3, 8, 5, -4);
  Same("%08X%04X%04x%02X", 0xDEADBEEFu, 0xABu, 0xCDu, 0x1u);
  Same("%010lu|%05ld|%03d%02d", 4294967295UL, 42L, 7, 9);
}

TEST(Format, TextCharactersAndPercent) {
  Same("%s|%5s|%-5s|%.2s|%c|%3c|%%|%-3c|", "abc", "ab", "ab", "abcdef", 'x', 'y', 'z');
  Same("VEN_%s", "10DE");
  Same("%s", static_cast<const char*>("中文"));
  Same("/seminstall/%d/%s.xml?time=%d", 716, "716_5", 1700000000);
  Same("%ls|%.2ls", L"wide", L"wide");
}

TEST(Format, FloatingPointAsTheCLibraryWritesIt) {
  // 2.675 and 1.005 are stored slightly below their decimal text, so %.2f must round the stored
  // value down (2.67, 1.00). DBL_MIN and 5e-324 are the smallest normal and subnormal doubles.
  const double values[] = {0.0,
                           1.0,
                           -1.5,
                           0.5,
                           2.5,
                           0.125,
                           3.14159265358979,
                           2.675,
                           1.005,
                           123456.789,
                           1e-5,
                           1e-300,
                           1e21,
                           99.995,
                           9.9999999,
                           1048576.0 / 1048576.0,
                           52428800.0 / 1048576.0,
                           1e15 + 0.3,
                           DBL_MIN,
                           5e-324,
                           -0.0};
  for (double v : values) {
    Same("%f|%.0f|%.2f|%10.3f|%-10.1f|%+f|%08.2f|%#.0f", v, v, v, v, v, v, v, v);
    Same("%e|%.0e|%.3E|%12.4e|%#.0e", v, v, v, v, v);
    Same("%g|%.0g|%.3g|%G|%#g|%.17g|%.8g|%10.4g", v, v, v, v, v, v, v, v);
  }
  Same("%0.2f MB", 123456789.0 / 1048576.0);
  // Beyond 19 significant digits ours are zeros; the C library's are exact.
  for (double v : {6.02214076e23, DBL_MAX}) {
    Same("%e|%.18e|%g|%.17g", v, v, v, v);
    for (const char* format : {"%.2f", "%.300f"}) {
      char ours[1024], theirs[1024];
      cf::Format(ours, sizeof ours, format, v);
      std::snprintf(theirs, sizeof theirs, format, v);
      EXPECT_EQ(std::string(ours).size(), std::string(theirs).size()) << format;
      // Only the total length and the first 19 characters are compared, since the later digits may
      // differ.
      EXPECT_EQ(std::string(ours).substr(0, 19), std::string(theirs).substr(0, 19)) << format;
    }
  }
  // Long fields are written whole.
  Same("%.400f", 0.5);
  Same("%.350e", 0.25);
  Same("%Lf|%.3Le|%Lg", 12.25L, 0.000123456L, 1e100L);
  Same("%f|%F|%e|%g|%5.1f", INFINITY, -INFINITY, NAN, -INFINITY, INFINITY);
}

TEST(Format, ShortBuffersAreCutAndTerminatedAndTheLengthIsStillTold) {
  char b[8];
  // The full text "abcdef-12345" needs 12 bytes; the 8-byte buffer keeps 7 of them and the
  // terminator.
  EXPECT_EQ(cf::Format(b, sizeof b, "%s-%d", "abcdef", 12345), 12);
  EXPECT_STREQ(b, "abcdef-");
  EXPECT_EQ(cf::Format(b, 1, "%d", 5), 1);
  EXPECT_STREQ(b, "");
  // With no buffer and size 0 nothing is written, yet the length of "1.000", 5, is still returned.
  EXPECT_EQ(cf::Format(nullptr, 0, "%.3f", 1.0), 5);
}

TEST(Format, WritesNothingThroughPercentN) {
  int target = 77;
  char b[32];
  // %n consumes &target as its argument, so %d still receives 5.
  EXPECT_EQ(cf::Format(b, sizeof b, "ab%ncd%d", &target, 5), 5);
  EXPECT_STREQ(b, "abcd5");
  EXPECT_EQ(target, 77);
  // A lone or unknown conversion stays as written.
  const char* odd = "x%ky%";
  EXPECT_EQ(cf::Format(b, sizeof b, odd), 5);
  EXPECT_STREQ(b, "x%ky%");
}

}  // namespace
