// Registry behaviour that the engine relies on, run against the simulated
// machine on Linux and against the real registry under Wine.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/errors.h"
#include "support/scratch.h"

namespace platform {
namespace {

TEST(Registry, TypedValuesRoundTrip) {
  testsupport::Scratch scratch;
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, scratch.user_key()), 0);

  const std::pair<const char16_t*, RegValue> cases[] = {
      {u"sz", RegValue::Sz(u"C:\\Program Files\\Vorel \u5b89\u5168")},
      {u"empty", RegValue::Sz(u"")},
      {u"expand", RegValue::ExpandSz(u"%TEMP%\\zenttemp")},
      {u"multi", RegValue::MultiSz({u"first", u"\u7b2c\u4e8c", u"third"})},
      // Pairs with an empty half, as in the pending renames of the session manager.
      {u"pairs", RegValue::MultiSz({u"\\??\\C:\\a", u"", u"\\??\\C:\\b", u""})},
      {u"no strings", RegValue::MultiSz({})},
      {u"dword", RegValue::Dword(0xFFFFFFFEu)},
      {u"qword", RegValue::Qword(0x123456789ABCDEF0ull)},
      {u"binary", RegValue::Binary({0x00, 0x01, 0xFE, 0xFF})},
      {u"", RegValue::Sz(u"the default value")},
  };
  for (const auto& [name, value] : cases)
    ASSERT_EQ(key.SetValue(name, value), 0) << cf::text::ToUtf8(name);

  RegKey reader;
  ASSERT_EQ(reader.Open(RegRoot::CurrentUser, scratch.user_key()), 0);
  for (const auto& [name, value] : cases) {
    RegValue got;
    ASSERT_EQ(reader.QueryValue(name, got), 0);
    EXPECT_EQ(got, value);
  }

  // Names compare without regard to case; typed reads check the type.
  std::u16string text;
  EXPECT_EQ(reader.ReadString(u"SZ", text), 0);
  EXPECT_EQ(text, u"C:\\Program Files\\Vorel \u5b89\u5168");
  EXPECT_EQ(reader.ReadString(u"Expand", text), 0);
  EXPECT_EQ(text, u"%TEMP%\\zenttemp");  // never expanded by the read
  uint32_t dword = 0;
  EXPECT_EQ(reader.ReadDword(u"DWORD", dword), 0);
  EXPECT_EQ(dword, 0xFFFFFFFEu);
  uint64_t qword = 0;
  EXPECT_EQ(reader.ReadQword(u"qword", qword), 0);
  EXPECT_EQ(qword, 0x123456789ABCDEF0ull);
  EXPECT_EQ(reader.ReadString(u"dword", text), kErrorInvalidData);
  EXPECT_EQ(reader.ReadDword(u"sz", dword), kErrorInvalidData);
  EXPECT_EQ(reader.ReadDword(u"missing", dword), kErrorFileNotFound);

  // A key opened for reading cannot be written.
  EXPECT_EQ(reader.SetValue(u"x", RegValue::Dword(1)), kErrorAccessDenied);

  std::vector<std::u16string> names;
  ASSERT_EQ(reader.EnumValueNames(names), 0);
  EXPECT_EQ(names.size(), std::size(cases));

  EXPECT_EQ(key.DeleteValue(u"Multi"), 0);
  RegValue gone;
  EXPECT_EQ(reader.QueryValue(u"multi", gone), kErrorFileNotFound);
}

// A read into a fixed buffer counts the value's bytes as stored: a text with
// its terminator, a list with one more; a longer value fails as
// RegQueryValueEx does, a shorter one reads whole.
TEST(Registry, ReadWithinAByteBudget) {
  testsupport::Scratch scratch;
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, scratch.user_key()), 0);
  const struct {
    const char16_t* name;
    RegValue value;
    uint32_t bytes;  // the value's size: it fits in that many, not one fewer
  } cases[] = {
      {u"sz129", RegValue::Sz(std::u16string(129, u'x')), 260},
      {u"sz130", RegValue::Sz(std::u16string(130, u'x')), 262},
      {u"expand", RegValue::ExpandSz(u"%TEMP%"), 14},
      {u"multi", RegValue::MultiSz({u"ab", u"c"}), 12},
      {u"dword", RegValue::Dword(7), 4},
      {u"qword", RegValue::Qword(7), 8},
      {u"binary", RegValue::Binary(std::vector<uint8_t>(261, 1)), 261},
  };
  for (const auto& c : cases) ASSERT_EQ(key.SetValue(c.name, c.value), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(c.name));
    RegValue got;
    EXPECT_EQ(key.QueryValueWithin(c.name, c.bytes, got), 0);
    EXPECT_EQ(got, c.value);
    EXPECT_EQ(key.QueryValueWithin(c.name, c.bytes - 1, got), kErrorMoreData);
  }
  RegValue got;
  EXPECT_EQ(key.QueryValueWithin(u"missing", 260, got), kErrorFileNotFound);
}

TEST(Registry, KeysCreateEnumerateDelete) {
  testsupport::Scratch scratch;
  const std::u16string base = scratch.user_key();
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, base + u"\\Beta\\Deep\\Deeper"), 0);
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, base + u"\\alpha"), 0);
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, base + u"\\Gamma"), 0);

  RegKey parent;
  ASSERT_EQ(parent.Open(RegRoot::CurrentUser, base), 0);
  std::vector<std::u16string> names;
  ASSERT_EQ(parent.EnumSubKeys(names), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Beta", u"Gamma"}));

  // Opening ignores case; a missing key is "file not found".
  RegKey other;
  EXPECT_EQ(other.Open(RegRoot::CurrentUser, base + u"\\BETA\\deep"), 0);
  EXPECT_EQ(other.Open(RegRoot::CurrentUser, base + u"\\nope"), kErrorFileNotFound);
  EXPECT_FALSE(other.IsOpen());

  // A key with sub-keys is only removed as a tree.
  EXPECT_NE(DeleteRegKey(RegRoot::CurrentUser, base + u"\\Beta"), 0);
  EXPECT_EQ(DeleteRegTree(RegRoot::CurrentUser, base + u"\\Beta"), 0);
  EXPECT_EQ(DeleteRegKey(RegRoot::CurrentUser, base + u"\\alpha"), 0);
  EXPECT_EQ(DeleteRegKey(RegRoot::CurrentUser, base + u"\\alpha"), kErrorFileNotFound);
  ASSERT_EQ(parent.EnumSubKeys(names), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Gamma"}));
}

// The 32-bit view of HKLM\SOFTWARE lives under WOW6432Node on 64-bit Windows;
// both machines these tests run on are 64-bit.
TEST(Registry, ThirtyTwoBitViewIsRedirected) {
  testsupport::Scratch scratch;
  const std::u16string name = scratch.user_key().substr(scratch.user_key().rfind(u'\\') + 1);
  const std::u16string key32 = u"SOFTWARE\\ZentrelTest\\" + name;
  const std::u16string seen64 = u"SOFTWARE\\WOW6432Node\\ZentrelTest\\" + name;

  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::LocalMachine, key32, RegView::Key32), 0);
  ASSERT_EQ(key.SetValue(u"InstallPath", RegValue::Sz(u"C:\\Program Files (x86)\\Vorel")), 0);

  RegKey probe;
  EXPECT_EQ(probe.Open(RegRoot::LocalMachine, key32, RegView::Key64), kErrorFileNotFound);
  ASSERT_EQ(probe.Open(RegRoot::LocalMachine, seen64, RegView::Key64), 0);
  std::u16string path;
  EXPECT_EQ(probe.ReadString(u"InstallPath", path), 0);
  EXPECT_EQ(path, u"C:\\Program Files (x86)\\Vorel");

  // A key made in the 64-bit view is invisible to the 32-bit one.
  RegKey key64;
  ASSERT_EQ(key64.Create(RegRoot::LocalMachine, key32 + u"-64", RegView::Key64), 0);
  EXPECT_EQ(probe.Open(RegRoot::LocalMachine, key32 + u"-64", RegView::Key32), kErrorFileNotFound);

  EXPECT_EQ(DeleteRegTree(RegRoot::LocalMachine, key32, RegView::Key32), 0);
  EXPECT_EQ(DeleteRegTree(RegRoot::LocalMachine, key32 + u"-64", RegView::Key64), 0);
  EXPECT_EQ(probe.Open(RegRoot::LocalMachine, seen64, RegView::Key64), kErrorFileNotFound);
}

}  // namespace
}  // namespace platform
