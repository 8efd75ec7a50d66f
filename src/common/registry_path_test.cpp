#include "common/registry_path.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace cf {
namespace {

using platform::RegRoot;

TEST(RegistryPathTest, SplitsRootAndSubPath) {
  struct Case {
    std::u16string_view path;
    std::optional<RegRoot> root;
    std::u16string_view sub_path;
  };
  const Case cases[] = {
      {u"HKEY_CLASSES_ROOT\\CLSID", RegRoot::ClassesRoot, u"CLSID"},
      {u"hkey_local_machine\\SOFTWARE\\Vendor", RegRoot::LocalMachine, u"SOFTWARE\\Vendor"},
      {u"HKEY_CURRENT_USER\\a\\", RegRoot::CurrentUser, u"a\\"},
      {u"HKEY_USERS\\", RegRoot::Users, u""},
      {u"HKEY_CURRENT_CONFIG", RegRoot::CurrentConfig, u""},
      // The name is matched as a prefix; nothing has to follow it.
      {u"HKEY_USERSX\\a", RegRoot::Users, u"a"},
      {u"HKEY_PERFORMANCE_DATA\\x", RegRoot::PerformanceData, u"x"},
      {u"HKEY_PERFORMANCE_TEXT\\x", RegRoot::PerformanceText, u"x"},
      {u"Hkey_Performance_NlsText\\x", RegRoot::PerformanceNlsText, u"x"},
      {u"HKEY_DYN_DATA\\x", RegRoot::DynData, u"x"},
      {u"HKEY_LOCAL\\x", std::nullopt, u"x"},
      {u"HKCU\\Software", std::nullopt, u"Software"},
      {u"\\HKEY_USERS", std::nullopt, u"HKEY_USERS"},
      {u"", std::nullopt, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.path));
    EXPECT_EQ(ParseRegistryRoot(c.path), c.root);
    EXPECT_EQ(RegistrySubPath(c.path), c.sub_path);
  }
}

}  // namespace
}  // namespace cf
