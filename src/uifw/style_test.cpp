// Style classes: the attribute table and its defaults.
#include "uifw/style.h"

#include <gtest/gtest.h>

namespace uifw {
namespace {

// The non-zero defaults a style has before any attribute, and every optional colour left unset.
TEST(VuxStyle, Defaults) {
  const VuxStyle s;
  EXPECT_EQ(s.textmode, 0x28u);
  EXPECT_EQ(s.crdisabled, 0xCCCCCCu);
  EXPECT_EQ(s.crshadow, 0x010101u);
  EXPECT_EQ(s.linespacing, 20);
  EXPECT_EQ(s.alphatxt, 254);
  EXPECT_EQ(s.alphabg, 255);
  EXPECT_FALSE(s.crbg || s.crtext || s.crhover || s.crpush || s.crbghover || s.crbgpush);
  EXPECT_EQ(s.cursor, Cursor::kArrow);
}

TEST(VuxStyle, AttributeTable) {
  VuxStyle s;
  // Every name the style knows, each expected to return true; the values exercise the converters:
  // hex codes with the reserved bit, colour byte order, a lower-case font code, a unit suffix and
  // a number past the int32 range.
  const std::pair<const char*, const char*> attributes[] = {
      {"name", "btn"},         {"skin", "btn_bg"},       {"textmode", "10025"},
      {"textmodeex", "18000"}, {"crbg", "FF0000"},       {"crbghover", "00FF00"},
      {"crbgpush", "0000FF"},  {"crtext", "123456"},     {"crhover", "654321"},
      {"crpush", "ABCDEF"},    {"crdisabled", "999999"}, {"font", "0404"},
      {"hoverfont", "0002"},   {"pushfont", "e400"},     {"x-margin", "5"},
      {"y-margin", "-3px"},    {"spacing", "7"},         {"linespacing", "99999999999"},
      {"shadow", "1"},         {"crshadow", "202020"},   {"gdiplus", "2"},
      {"gdipluscalctxt", "1"}, {"bggdiplus", "1"},       {"gditxtrndhit", "4"},
      {"alphatxt", "255"},     {"alphabg", "128"},       {"yhresizedisable", "1"},
      {"cursor", "hand"},
  };
  for (const auto& [a, v] : attributes) EXPECT_TRUE(s.ApplyAttribute(a, v)) << a;
  EXPECT_EQ(s.name, "btn");
  EXPECT_EQ(s.skin, "btn_bg");
  EXPECT_EQ(s.textmode, 0x25u);  // bit 0x10000 never kept
  // "18000" is 0x18000; dropping bit 0x10000 leaves 0x8000.
  EXPECT_EQ(s.textmodeex, 0x8000u);
  // Colour pairs fill the value from the low byte: "FF0000" becomes 0x0000FF and "123456" becomes
  // 0x563412.
  EXPECT_EQ(s.crbg, 0x0000FFu);
  EXPECT_EQ(s.crbghover, 0x00FF00u);
  EXPECT_EQ(s.crbgpush, 0xFF0000u);
  EXPECT_EQ(s.crtext, 0x563412u);
  EXPECT_EQ(s.crhover, 0x214365u);
  EXPECT_EQ(s.crpush, 0xEFCDABu);
  EXPECT_EQ(s.crdisabled, 0x999999u);
  EXPECT_EQ(s.font, 0x0404);
  EXPECT_EQ(s.hoverfont, 0x0002);
  EXPECT_EQ(s.pushfont, 0xE400);
  EXPECT_EQ(s.xMargin, 5);
  // Reading stops at the first non-digit, so "-3px" gives -3.
  EXPECT_EQ(s.yMargin, -3);
  EXPECT_EQ(s.spacing, 7);
  EXPECT_EQ(s.linespacing, 32767);  // a layout number: bounded to 16 bits
  // gdiplus was given "2": any non-zero number sets a flag.
  EXPECT_TRUE(s.shadow && s.gdiplus && s.gdipluscalctxt && s.bggdiplus);
  EXPECT_EQ(s.crshadow, 0x202020u);
  EXPECT_EQ(s.gditxtrndhit, 4);
  EXPECT_EQ(s.alphatxt, 255);  // kept as given; drawing makes it 254
  EXPECT_EQ(s.alphabg, 128);
  EXPECT_EQ(s.yhresizedisable, 1);
  EXPECT_EQ(s.cursor, Cursor::kHand);

  EXPECT_TRUE(s.ApplyAttribute("margin", "9"));
  EXPECT_EQ(s.xMargin, 9);
  EXPECT_EQ(s.yMargin, 9);
}

TEST(VuxStyle, RejectedAttributesKeepThePreviousValue) {
  VuxStyle s;
  ASSERT_TRUE(s.ApplyAttribute("cursor", "hand"));
  // The refused word leaves the earlier hand cursor in place.
  EXPECT_FALSE(s.ApplyAttribute("cursor", "pointer"));
  EXPECT_EQ(s.cursor, Cursor::kHand);
  EXPECT_TRUE(s.ApplyAttribute("cursor", "arrow"));
  EXPECT_EQ(s.cursor, Cursor::kArrow);
  EXPECT_FALSE(s.ApplyAttribute("colour", "FFFFFF"));
  EXPECT_FALSE(s.ApplyAttribute("Font", "0400"));  // names are case-sensitive
  EXPECT_EQ(s.font, 0);
}

}  // namespace
}  // namespace uifw
