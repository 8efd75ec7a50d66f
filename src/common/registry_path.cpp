#include "common/registry_path.h"

#include "base/text.h"

namespace cf {
namespace {

struct RootName {
  std::u16string_view name;
  platform::RegRoot root;
};

// Tested in this order; the first name the path starts with wins.
constexpr RootName kRoots[] = {
    {u"HKEY_CLASSES_ROOT", platform::RegRoot::ClassesRoot},
    {u"HKEY_CURRENT_USER", platform::RegRoot::CurrentUser},
    {u"HKEY_LOCAL_MACHINE", platform::RegRoot::LocalMachine},
    {u"HKEY_USERS", platform::RegRoot::Users},
    {u"HKEY_PERFORMANCE_DATA", platform::RegRoot::PerformanceData},
    {u"HKEY_PERFORMANCE_TEXT", platform::RegRoot::PerformanceText},
    {u"HKEY_PERFORMANCE_NLSTEXT", platform::RegRoot::PerformanceNlsText},
    {u"HKEY_CURRENT_CONFIG", platform::RegRoot::CurrentConfig},
    {u"HKEY_DYN_DATA", platform::RegRoot::DynData},
};

}  // namespace

std::optional<platform::RegRoot> ParseRegistryRoot(std::u16string_view path) {
  for (const RootName& r : kRoots) {
    if (text::StartsWithIgnoreCase(path, r.name)) return r.root;
  }
  return std::nullopt;
}

std::u16string RegistrySubPath(std::u16string_view path) {
  const size_t slash = path.find(u'\\');
  if (slash == std::u16string_view::npos) return {};
  return std::u16string(path.substr(slash + 1));
}

}  // namespace cf
