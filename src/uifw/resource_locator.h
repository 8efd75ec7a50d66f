// Where the window resources come from: the executable's own resources first,
// then the folders registered for file resources (the channel's unpacked
// "install_res"), where resource N of type T is the file "<folder>\N.T".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uifw {

class ResourceLocator {
 public:
  // Adds a folder for file resources; a folder already registered (compared
  // without regard to case, with or without a final backslash) is not added
  // again. Returns true when the folder was added.
  bool RegisterFolder(std::u16string_view folder);
  const std::vector<std::u16string>& folders() const { return folders_; }

  // The bytes of resource `id` of type `type` ("xml", "png", ...): from the
  // executable when it has it, else from the first registered folder holding
  // a non-empty "<folder>\<id>.<type>". False when none has it (an empty
  // file counts as missing).
  bool Load(uint32_t id, std::u16string_view type, std::string& bytes) const;

  // Every source of the tables: the executable's bytes of (type, id) when it
  // has them, then those of the first registered folder holding a non-empty
  // file, in that order (the table loads merge them, earliest first).
  std::vector<std::string> LoadSources(uint32_t id, std::u16string_view type) const;

 private:
  static bool LoadOwn(uint32_t id, std::u16string_view type, std::string& bytes);
  bool LoadFromFolders(uint32_t id, std::u16string_view type, std::string& bytes) const;
  std::vector<std::u16string> folders_;
};

// The process-wide locator the resource pools read through.
ResourceLocator& TheResourceLocator();
// TheResourceLocator().RegisterFolder(folder).
bool AddResourceFolder(std::u16string_view folder);

// Which set of tables the windows load.
enum class UiResourceSet {
  Packet,   // 6000 strings, 6001 skins, 6002 styles, from the channel's folder
  BuiltIn,  // 10000 skins, 10001 styles, 10002 strings, from the executable
};

// Decides between the packet's resources and the built-in ones: the packet's
// when its folder exists and `allowed` (the channel image step let it), in
// which case the folder is registered with the locator. The pools load the
// chosen tables.
UiResourceSet ChooseUiResources(std::u16string_view folder, bool allowed);

}  // namespace uifw
