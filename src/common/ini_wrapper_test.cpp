#include "common/ini_wrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace cf::ini {
namespace {

std::u16string Dump(KIniWrapper& ini) {
  std::u16string text;
  EXPECT_TRUE(ini.ToText(text));
  return text;
}

TEST(KIniWrapperTest, ParsesSectionsAndKeys) {
  KIniWrapper ini;
  ASSERT_TRUE(
      ini.ParseText(u"; written by hand\n"
                    u"[Install]\r\n"
                    u"ID = 123\n"
                    u"  Name =  My Product  \n"
                    u"\n"
                    u"[ other ]\n"
                    u"path=C:\\Program Files\\x=y\n"
                    u"id=1\n"
                    u"ID=2"));
  EXPECT_TRUE(ini.LastParseComplete());
  EXPECT_EQ(ini.GetValue(u"install", u"id"), u"123");
  EXPECT_EQ(ini.GetValue(u"Install", u"ID"), u"123");
  EXPECT_EQ(ini.GetValue(u"INSTALL", u"name"), u"My Product");
  EXPECT_EQ(ini.GetValue(u"other", u"path"), u"C:\\Program Files\\x=y");
  EXPECT_EQ(ini.GetValue(u"Other", u"Id"), u"2");  // the later value of a key wins
  EXPECT_EQ(ini.GetValue(u"other", u"missing"), u"");
  EXPECT_EQ(ini.GetValue(u"missing", u"id"), u"");
  EXPECT_EQ(ini.GetValue(u"", u"id"), u"");
}

TEST(KIniWrapperTest, CaseFoldingBeyondAscii) {
  KIniWrapper ini;
  ASSERT_TRUE(ini.ParseText(u"[\u0178\u00c9]\n\u041a\u043b\u044e\u0447=\u00c9t\u00c9\n"));
  EXPECT_EQ(ini.GetValue(u"\u00ff\u00e9", u"\u043a\u043b\u044e\u0447"), u"\u00c9t\u00c9");
  // What ToText writes is already lower case, so it reads back unchanged.
  std::u16string written = Dump(ini);
  EXPECT_EQ(written, u"[\u00ff\u00e9]\r\n\u043a\u043b\u044e\u0447=\u00c9t\u00c9\r\n");
  KIniWrapper again;
  ASSERT_TRUE(again.ParseText(written));
  EXPECT_EQ(Dump(again), written);
}

TEST(KIniWrapperTest, LinesThatStopTheParse) {
  struct Case {
    std::u16string text;
    bool complete;
    std::u16string written;
  };
  const Case cases[] = {
      // A comment without "=" ends the parse; keys below it are lost.
      {u"[a]\nk=1\n; note\nlater=2\n", false, u"[a]\r\nk=1\r\n"},
      // A comment with "=" is just another key.
      {u"[a]\n; x = y\nk=1\n", true, u"[a]\r\n; x=y\r\nk=1\r\n"},
      {u"[a]\nk=1\n=v\nz=2\n", false, u"[a]\r\nk=1\r\n"},
      {u"[a]\nk=1\n[ ]\nz=2\n", false, u"[a]\r\nk=1\r\n"},
      {u"[a]\nk=1\n[b\nz=2\n", false, u"[a]\r\nk=1\r\n"},
      // "[b=c" is not a header but holds "=", so it is a key of section a.
      {u"[a]\n[b=c\n", true, u"[a]\r\n[b=c\r\n"},
      // No "[" at all: nothing is parsed.
      {u"k=1\n", false, u""},
      {u"", false, u""},
      // Lines before the first "[" are never looked at.
      {u"garbage\nk=1\n[a]\n", true, u""},
      {u"x[a]\nk=1\n", true, u"[a]\r\nk=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    KIniWrapper ini;
    EXPECT_EQ(ini.ParseText(c.text), c.complete);
    EXPECT_EQ(ini.LastParseComplete(), c.complete);
    EXPECT_EQ(Dump(ini), c.written);
  }
}

TEST(KIniWrapperTest, SpacesAroundKeysAndValues) {
  KIniWrapper ini;
  ASSERT_TRUE(ini.ParseText(u"[s]\n\t key one  =   a  b  \t\nk\t=\tv\n"));
  EXPECT_EQ(ini.GetValue(u"s", u"key one"), u"a  b");
  // Only spaces are cut around "="; a tab stays part of key and value.
  EXPECT_EQ(ini.GetValue(u"s", u"k\t"), u"\tv");
}

TEST(KIniWrapperTest, ToTextIsLowerCaseAndOrdered) {
  KIniWrapper ini;
  ASSERT_TRUE(ini.ParseText(u"[B]\nZed=Keep Case\nAlpha=1\n[a]\nx=2\n"));
  EXPECT_EQ(Dump(ini), u"[a]\r\nx=2\r\n[b]\r\nalpha=1\r\nzed=Keep Case\r\n");
}

TEST(KIniWrapperTest, ParseReplacesEarlierContent) {
  KIniWrapper ini;
  ASSERT_TRUE(ini.ParseText(u"[a]\nk=1\n"));
  ASSERT_TRUE(ini.ParseText(u"[b]\nk=2\n"));
  EXPECT_EQ(ini.GetValue(u"a", u"k"), u"");
  EXPECT_EQ(ini.GetValue(u"b", u"k"), u"2");
}

TEST(KIniWrapperTest, GetInstallInt) {
  KIniWrapper ini;
  ASSERT_TRUE(
      ini.ParseText(u"[Install]\nplain=42\ntrailing=17abc\nletters=abc\nempty=\nneg=-5\n"
                    u"big=99999999999\nsmall=-99999999999\n[other]\nelsewhere=9\n"));
  struct Case {
    const char16_t* key;
    int expected;
  };
  const Case cases[] = {
      {u"plain", 42},     {u"PLAIN", 42},  {u"trailing", 17},    {u"letters", 0},
      {u"empty", 0},      {u"neg", -5},    {u"big", 2147483647}, {u"small", -2147483647 - 1},
      {u"elsewhere", -1}, {u"absent", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.key)));
    EXPECT_EQ(ini.GetInstallInt(c.key, -1), c.expected);
  }
}

TEST(KIniWrapperTest, LoadBytesDecodesUtf8) {
  KIniWrapper ini;
  // Byte-order mark, CR LF and CR-only line ends, non-ASCII text.
  EXPECT_TRUE(ini.LoadBytes(
      "\xEF\xBB\xBF[Install]\r\nName=\xE4\xB8\xAD\xE6\x96\x87\rDir=C:\\Caf\xC3\xA9\r\n"));
  EXPECT_EQ(ini.GetValue(u"install", u"name"), u"\u4e2d\u6587");
  EXPECT_EQ(ini.GetValue(u"install", u"dir"), u"C:\\Caf\u00e9");
  EXPECT_FALSE(ini.LoadBytes("[a]\nbad line\n"));
  EXPECT_FALSE(ini.LastParseComplete());
}

TEST(KIniWrapperTest, LoadFileBounds) {
  testsupport::Scratch scratch;
  const std::string head = "[install]\nid=7\n";
  // Pad with blank lines up to the limit.
  std::string exact = head + std::string(KIniWrapper::kMaxFileBytes - head.size(), '\n');
  ASSERT_EQ(exact.size(), 2u * 1024 * 1024);

  KIniWrapper ini;
  ASSERT_TRUE(ini.LoadFile(scratch.WriteFile(u"exact.ini", exact)));
  EXPECT_TRUE(ini.LastParseComplete());
  EXPECT_EQ(ini.GetInstallInt(u"id", 0), 7);

  // One byte more fails and leaves nothing of the earlier content.
  EXPECT_FALSE(ini.LoadFile(scratch.WriteFile(u"over.ini", exact + "\n")));
  EXPECT_EQ(ini.GetInstallInt(u"id", 0), 0);
  EXPECT_FALSE(ini.LastParseComplete());

  ASSERT_TRUE(ini.LoadFile(scratch.WriteFile(u"ok.ini", head)));
  EXPECT_FALSE(ini.LoadFile(scratch.Path(u"missing.ini")));
  EXPECT_EQ(ini.GetValue(u"install", u"id"), u"");
}

TEST(KIniWrapperTest, LoadFileSucceedsOnPartialParse) {
  testsupport::Scratch scratch;
  KIniWrapper ini;
  EXPECT_TRUE(ini.LoadFile(scratch.WriteFile(u"partial.ini", "[install]\nid=3\nstop\nx=1\n")));
  EXPECT_FALSE(ini.LastParseComplete());
  EXPECT_EQ(ini.GetInstallInt(u"id", 0), 3);
  EXPECT_EQ(ini.GetValue(u"install", u"x"), u"");
}

}  // namespace
}  // namespace cf::ini
