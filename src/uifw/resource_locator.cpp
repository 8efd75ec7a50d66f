#include "uifw/resource_locator.h"

#include "base/text.h"
#include "platform/file.h"
#include "platform/module_resource.h"

namespace uifw {
namespace {

// Resource files are small (layouts, tables, images); anything larger is not
// a resource of ours.
constexpr uint64_t kMaxResourceFileBytes = 64ull << 20;

std::u16string WithoutFinalBackslash(std::u16string_view folder) {
  std::u16string f(folder);
  while (f.size() > 3 && (f.back() == u'\\' || f.back() == u'/')) f.pop_back();
  return f;
}

}  // namespace

bool ResourceLocator::RegisterFolder(std::u16string_view folder) {
  const std::u16string f = WithoutFinalBackslash(folder);
  if (f.empty()) return false;
  for (const auto& known : folders_)
    if (cf::text::EqualsIgnoreCase(known, f)) return false;
  folders_.push_back(f);
  return true;
}

bool ResourceLocator::LoadOwn(uint32_t id, std::u16string_view type, std::string& bytes) {
  bytes.clear();
  // Under the type in capitals, as the resource compiler stores it.
  std::u16string upper(type);
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if (platform::ReadOwnResource(id, upper, bytes) && !bytes.empty()) return true;
  bytes.clear();
  return false;
}

bool ResourceLocator::LoadFromFolders(uint32_t id, std::u16string_view type,
                                      std::string& bytes) const {
  const std::u16string name = cf::text::FromAscii(std::to_string(id)) + u"." + std::u16string(type);
  for (const auto& folder : folders_) {
    // An empty file is no resource: the next folder may have it.
    if (platform::ReadWholeFile(folder + u"\\" + name, bytes, kMaxResourceFileBytes) == 0 &&
        !bytes.empty())
      return true;
  }
  bytes.clear();
  return false;
}

bool ResourceLocator::Load(uint32_t id, std::u16string_view type, std::string& bytes) const {
  // The executable's own resources come first.
  return LoadOwn(id, type, bytes) || LoadFromFolders(id, type, bytes);
}

std::vector<std::string> ResourceLocator::LoadSources(uint32_t id, std::u16string_view type) const {
  std::vector<std::string> sources;
  std::string bytes;
  if (LoadOwn(id, type, bytes)) sources.push_back(std::move(bytes));
  if (LoadFromFolders(id, type, bytes)) sources.push_back(std::move(bytes));
  return sources;
}

bool AddResourceFolder(std::u16string_view folder) {
  return TheResourceLocator().RegisterFolder(folder);
}

ResourceLocator& TheResourceLocator() {
  static ResourceLocator locator;
  return locator;
}

UiResourceSet ChooseUiResources(std::u16string_view folder, bool allowed) {
  if (allowed && platform::DirectoryExists(WithoutFinalBackslash(folder))) {
    TheResourceLocator().RegisterFolder(folder);
    // The pools then empty their image caches and load 6000, 6001, 6002.
    return UiResourceSet::Packet;
  }
  // The pools load 10000, 10001, 10002 from the executable.
  return UiResourceSet::BuiltIn;
}

}  // namespace uifw
