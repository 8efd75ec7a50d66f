// Store switches, file names from the store and the catalogue.
#include "engine/app_store.h"

#include <gtest/gtest.h>

#include <string>

#include "app/switch_table.h"
#include "base/text.h"
#include "engine/soft_detail.h"

namespace engine {
namespace {

using cf::text::ToUtf8;

// Each case runs FindStoreSwitch on a parameter text in one mode. The outputs start as "old", so a
// found switch has to overwrite both of them.
TEST(StoreSwitch, FindsTheSwitchOfItsMode) {
  struct Case {
    const char16_t* params;
    bool storeMode;
    const char16_t* value;  // null: not found
    const char16_t* newSwitch;
  };
  // The cases cover both modes, both switch pairs and a switch of the wrong mode. In store mode
  // "install" wins over "detail" whatever the order, and the slash form in capitals is still
  // found. A null value means the call must return false; the outputs are not checked then.
  const Case cases[] = {
      {u"-install:123 -src:132", true, u"123", u"lenovoodd"},
      {u"-detail:55", true, u"55", u"lenovood"},
      {u"/INSTALL:7 -detail:8", true, u"7", u"lenovoodd"},  // install first, any case
      {u"-rs:9 -rsd:10", false, u"9", u"lrs"},
      {u"-rsd:10", false, u"10", u"lrsd"},
      {u"-rs:9", true, nullptr, nullptr},  // not a store-mode switch
      {u"-install:123", false, nullptr, nullptr},
      {u"", true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.params));
    // The "old" starting values show that a found switch replaces both outputs rather than
    // appending to them.
    std::u16string value = u"old", newSwitch = u"old";
    EXPECT_EQ(FindStoreSwitch(c.params, c.storeMode, value, newSwitch), c.value != nullptr);
    if (c.value) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(newSwitch, c.newSwitch);
    }
  }
}

// The rebuilt text keeps the switches in the order written, a bare switch
// bare, a value with blanks as one argument, and the new switch last.
TEST(StoreSwitch, ReplaceKeepsOrderAndArguments) {
  struct Case {
    const char16_t* params;
    const char16_t* newSwitch;
    const char16_t* value;
    const char16_t* expected;
  };
  // The value "1" comes back bare ("-z:1" becomes "-z"), and a quoted value with blanks stays one
  // argument. For a repeated name written in another case ("-b", "-B"), the rebuilt text keeps the
  // first spelling and place with the last value. An existing "lrs" is updated where it stands,
  // even when asked for as "LRS". Text that is not a switch, such as a quoted path or "tail", is
  // dropped.
  const Case cases[] = {
      {u"-install:123 -src:132", u"lenovoodd", u"987", u" -install:123 -src:132 -lenovoodd:987"},
      {u"-z:1 -silent -a:2", u"lrs", u"5", u" -z -silent -a:2 -lrs:5"},
      {u"-title:\"Vorel 安全卫士\" -x:1", u"lrs", u"5", u" -title:\"Vorel 安全卫士\" -x -lrs:5"},
      {u"-b:1 -a:2 -B:3", u"lrs", u"5", u" -b:3 -a:2 -lrs:5"},  // a repeat keeps its place
      {u"-lrs:4 -rs:9", u"LRS", u"5", u" -lrs:5 -rs:9"},        // an existing one in place
      {u"-rs:9 \"C:\\x y\\a.txt\" tail", u"lrs", u"5", u" -rs:9 -lrs:5"},  // not switches: gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.params));
    std::u16string params = c.params;
    ASSERT_TRUE(ReplaceSwitch(params, c.newSwitch, c.value));
    EXPECT_EQ(ToUtf8(params), ToUtf8(c.expected));
    // Read back, the text holds the same switches as the original plus the new one.
    app::SwitchTable expected = app::ParseSwitches(c.params);
    expected.insert_or_assign(c.newSwitch, c.value);
    EXPECT_EQ(app::ParseSwitches(params), expected);
  }
  // An empty value, an empty switch name or an empty params text each make ReplaceSwitch return
  // false. The last check confirms that the refused calls left "-rs:9" untouched.
  std::u16string params = u"-rs:9";
  EXPECT_FALSE(ReplaceSwitch(params, u"lrs", u""));
  EXPECT_FALSE(ReplaceSwitch(params, u"", u"5"));
  std::u16string empty;
  EXPECT_FALSE(ReplaceSwitch(empty, u"lrs", u"5"));
  EXPECT_EQ(params, u"-rs:9");
}

// Only the exact device stems count as reserved: "com10.exe" and "console.exe" pass, while
// "Com1.txt", "nul.exe", "aux .exe" and "CONIN$" fail. Paths, colons, "..", a trailing dot or
// blank, tabs and wildcards are all refused.
TEST(StoreFileName, OnlyPlainNames) {
  for (const char16_t* good :
       {u"setup.exe", u"Vorel Setup (2).exe", u"a.b.c", u"com10.exe", u"console.exe", u"商店.exe"})
    EXPECT_TRUE(IsPlainFileName(good)) << ToUtf8(good);
  for (const char16_t* bad : {u"",
                              u"..\\..\\evil.exe",
                              u"../evil.exe",
                              u"a\\b.exe",
                              u"a/b.exe",
                              u"C:evil.exe",
                              u"setup.exe:stream",
                              u"..",
                              u".",
                              u"a..exe",
                              u"setup.exe.",
                              u"setup.exe ",
                              u"CON",
                              u"nul.exe",
                              u"Com1.txt",
                              u"lpt9",
                              u"aux .exe",
                              u"a\tb.exe",
                              u"a*.exe",
                              u"a?.exe",
                              u"a|b",
                              u"CONIN$"})
    EXPECT_FALSE(IsPlainFileName(bad)) << ToUtf8(bad);
}

// The name is the last segment of the address, with the query dropped and backslashes treated as
// separators. It is lower-cased and loses a ".pak" suffix, so "setup.exe.pak" gives "setup.exe". A
// trailing slash or a device name such as "con.exe" gives an empty name.
TEST(SoftDetailFileName, FromTheDownloadAddress) {
  struct Case {
    const char16_t* url;
    const char16_t* name;
  };
  const Case cases[] = {
      {u"https://dl.example/soft/setup.exe.pak", u"setup.exe"},
      {u"https://dl.example/soft/Tool.EXE?x=1", u"tool.exe"},
      {u"https://dl.example/soft/Archive.PAK", u"archive"},
      {u"https://dl.example/soft/readme.txt", u"readme.txt"},
      {u"https://dl.example\\soft\\Back.exe", u"back.exe"},
      {u"https://dl.example/soft/", u""},
      {u"https://dl.example/x.exe?u=..", u"x.exe"},
      {u"https://dl.example/con.exe", u""},  // a device name is no file name
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(SoftFileNameFromUrl(c.url)), ToUtf8(c.name));
  // Ids containing characters other than digits, such as "12a" or "../x", give an empty detail
  // URL.
  EXPECT_TRUE(SoftDetailUrl(u"12a").empty());
  EXPECT_TRUE(SoftDetailUrl(u"../x").empty());
}

}  // namespace
}  // namespace engine
