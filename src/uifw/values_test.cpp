// The value formats of layouts and tables, as tables of text and value.
#include "uifw/values.h"

#include <gtest/gtest.h>

namespace uifw {
namespace {

TEST(Values, Colours) {
  const struct {
    const char* text;
    ColorRef want;
  } cases[] = {
      {"FFFFFF", 0xFFFFFF},
      {"ff0000", 0x0000FF},
      {"00FF00", 0x00FF00},
      {"0000ff", 0xFF0000},
      {"123456", 0x563412},
      {"12G456", 0x560012},  // bad group → 0
      {"1234", 0x003412},
      {"12345", 0x003412},  // short: missing groups are 0
      {"", 0},
      {"12345678", 0x563412},  // past the sixth: ignored
      {"x1y2z3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.want) << c.text;
  EXPECT_EQ(ToArgb(0x563412), 0xFF123456u);
  EXPECT_EQ(ToArgb(0x0000FF, 0x80), 0x80FF0000u);
}

TEST(Values, HexCodes) {
  const struct {
    const char* text;
    uint32_t want;
  } cases[] = {
      {"28", 0x28},
      {"8028", 0x8028},
      {"40000", 0x40000},
      {"aBcD", 0xABCD},
      {"", 0},
      {"2g", 0},  // first bad character: all 0
      {"g2", 0},
      {"0x28", 0},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"123456789", 0},
      {"0012345678", 0x12345678},  // over-long: only leading zeros pass
      {" 28", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHexCode(c.text), c.want) << c.text;
}

TEST(Values, FontCodes) {
  const struct {
    const char* text;
    uint16_t want;
  } cases[] = {
      {"0400", 0x0400}, {"e400", 0xE400}, {"0000", 0}, {"0C04", 0x0C04},
      {"10000", 0},     {"12345", 0},     {"04z0", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFontCode(c.text), c.want) << c.text;
}

TEST(Values, Integers) {
  const struct {
    const char* text;
    int32_t leading;
    int32_t xml;  // fallback 7
  } cases[] = {
      {"42", 42, 42},
      {"-12px", -12, -12},
      {"+5", 5, 5},
      {"px", 0, 7},
      {"", 0, 7},
      {"-", 0, 7},
      {" 30", 0, 30},  // leading blanks: only the XML reading skips them
      {"99999999999", INT32_MAX, INT32_MAX},
      {"-99999999999", INT32_MIN, INT32_MIN},
      {"2147483648", INT32_MAX, INT32_MAX},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"full", 0, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingInt(c.text), c.leading) << c.text;
    EXPECT_EQ(XmlInt(c.text, 7), c.xml) << c.text;
  }
  EXPECT_EQ(ClampCoordinate(99999999999), 32767);
  EXPECT_EQ(ClampCoordinate(-99999999999), -32767);
}

}  // namespace
}  // namespace uifw
