// The click identifier in the installer's file name, and which identifiers
// may go onto a package's command line.
#include "telemetry/conversion.h"

#include <gtest/gtest.h>

namespace telemetry {
namespace {

TEST(Conversion, ClickIdFromFileName) {
  const struct {
    const char16_t* path;
    const char16_t* id;
  } cases[] = {
      {u"C:\\Users\\u\\Downloads\\vorel_b7k2m9xd.exe", u"7k2m9x"},
      {u"C:\\Users\\u\\Downloads\\vorel_b7k2m9xD.exe", u"7k2m9x"},
      {u"C:/Users/u/Downloads/vorel_b7k2m9xD.exe", u"7k2m9x"},  // slashes count as backslashes
      {u"vorel_b7k2m9xd", u"7k2m9x"},                           // no extension
      {u"vorel_b7k2m9xd_233_f716.exe", u"7k2m9x"},
      // "_b" followed by fewer than seven characters.
      {u"vorel_b7k2m9.exe", u""},
      {u"vorel_b7k2m9x.exe", u""},
      {u"vorel_b7k2m9x.dat", u""},  // the "d" of the extension does not count
      // The first "_b" fails; the search goes on after it.
      {u"a_bxxxxxxq_b123456D.exe", u"123456"},
      {u"a_bxxxxxxqd.exe", u""},
      {u"vorel_B7k2m9xd.exe", u""},             // "_b" in lower case only
      {u"C:\\dl\\x_b123456d\\setup.exe", u""},  // only the file name counts
      {u"C:\\dl\\x_b123456d.v2\\setup_b654321d.exe", u"654321"},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClickIdFromFileName(c.path), c.id)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
}

TEST(Conversion, OnlyShortPlainTokensAreAcceptedAsClickIds) {
  const std::u16string longest(kClickIdMaxLength, u'a');
  EXPECT_TRUE(IsAcceptableClickId(u"abc"));
  EXPECT_TRUE(IsAcceptableClickId(u"Ab-9_x.Z"));
  EXPECT_TRUE(IsAcceptableClickId(longest));
  for (const std::u16string& bad :
       {std::u16string(), longest + u"a", std::u16string(u"abc def"), std::u16string(u"a\"b"),
        std::u16string(u"x -rs:1"), std::u16string(u"a&calc"), std::u16string(u"%TEMP%"),
        std::u16string(u"abc\t"), std::u16string(u"中文")})
    EXPECT_FALSE(IsAcceptableClickId(bad));
}

}  // namespace
}  // namespace telemetry
