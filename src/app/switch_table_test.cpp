#include "app/switch_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "base/text.h"

namespace app {
namespace {

// The table as an ordered map with lower-cased names, for comparing whole tables.
std::map<std::u16string, std::u16string> Sorted(const SwitchTable& table) {
  std::map<std::u16string, std::u16string> sorted;
  for (const auto& [name, value] : table) sorted[cf::text::ToLower(name)] = value;
  return sorted;
}

TEST(SwitchTableTest, ParsesCommandLines) {
  struct Case {
    std::u16string text;
    std::map<std::u16string, std::u16string> expected;
  };
  const Case cases[] = {
      {u"", {}},
      // Slash, one or two dashes; ':' and '=' both start a value.
      {u"/cid:233 -tid=716 --kid:5", {{u"cid", u"233"}, {u"tid", u"716"}, {u"kid", u"5"}}},
      // A switch ended by a blank or the end of the text is "1"; the loose 5 is ignored.
      {u"-cid:233 /tid=716 --KID 5", {{u"cid", u"233"}, {u"tid", u"716"}, {u"kid", u"1"}}},
      {u"-silent", {{u"silent", u"1"}}},
      {u"-a\t-b", {{u"a", u"1"}, {u"b", u"1"}}},
      // Quoted values keep their blanks and lose their quotes.
      {u"-path:\"C:\\Program Files\\x y\" -n=\"\" -m:",
       {{u"path", u"C:\\Program Files\\x y"}, {u"n", u""}, {u"m", u""}}},
      // A value that starts with a blank is empty; what follows is ignored text.
      {u"-v: 12 -w", {{u"v", u""}, {u"w", u"1"}}},
      // A value runs to the next blank, dashes and colons included.
      {u"-url:http://h/a-b?x=1 -k", {{u"url", u"http://h/a-b?x=1"}, {u"k", u"1"}}},
      // A quoted stretch between switches is skipped, dashes and all.
      {u"\"C:\\my-dir\\setup.exe\" /s \"-not a switch\" -t", {{u"s", u"1"}, {u"t", u"1"}}},
      // An unterminated quote swallows the rest: in a value ...
      {u"-a:\"one -b:2", {{u"a", u"one -b:2"}}},
      // ... and between switches.
      {u"-a \"rest -b:2", {{u"a", u"1"}}},
      // The text ends at its first NUL.
      {std::u16string(u"-a:1\0-b:2", 9), {{u"a", u"1"}}},
      // A later occurrence replaces the earlier value, whatever the case.
      {u"-Update:0 /UPDATE=7", {{u"update", u"7"}}},
      // A lone dash or slash names nothing; "/-x" is the switch "-x".
      {u"- / -- /-x", {{u"-x", u"1"}}},
      // Unknown switches are kept.
      {u"-foo:bar -cid:1", {{u"foo", u"bar"}, {u"cid", u"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(c.text));
    EXPECT_EQ(Sorted(ParseSwitches(c.text)), c.expected);
  }
}

TEST(SwitchTableTest, LookupsIgnoreLetterCase) {
  const SwitchTable table = ParseSwitches(u"--SysDoctorId:9 /\u00c9t\u00e9:x");
  EXPECT_TRUE(HasSwitch(table, u"sysdoctorid"));
  EXPECT_TRUE(HasSwitch(table, u"SYSDOCTORID"));
  EXPECT_EQ(SwitchValue(table, u"sysDoctorID"), u"9");
  EXPECT_EQ(SwitchValue(table, u"\u00e9T\u00c9"), u"x");
  EXPECT_FALSE(HasSwitch(table, u"sysdoctor"));
  EXPECT_FALSE(HasSwitch(table, u""));
  EXPECT_EQ(SwitchValue(table, u"missing"), u"");
}

TEST(SwitchTableTest, ReadsDecimals) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"233", 233},
      {u"0001", 1},
      {u"-42", -42},
      {u"+7", 7},
      {u"716_k", 716},
      {u"12abc", 12},
      {u"", 0},
      {u"-", 0},
      {u"abc", 0},
      {u" 5", 0},
      {u"--5", 0},
      {u"2147483647", kMax},
      {u"2147483648", kMax},
      {u"99999999999999999999999", kMax},
      {u"-2147483648", kMin},
      {u"-2147483649", kMin},
      {u"-99999999999999999999999", kMin},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(text));
    EXPECT_EQ(cf::text::ReadDecimal(text), expected);
  }
}

}  // namespace
}  // namespace app
