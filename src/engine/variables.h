// Placeholders in the paths and parameters of the channel configuration and
// of installconfig.ini: the built-in path variables (%TEMP%, %VOREL%, ...),
// the configuration's own variables %#name% read from the registry, and the
// soft id of the run. Every path the engine resolves goes through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace tinyxml2 {
class XMLElement;
}

namespace engine {

// One item of the configuration's variable section, written %#name%.
struct VariableItem {
  std::u16string name;
  platform::RegRoot rootKey = platform::RegRoot::LocalMachine;
  std::u16string subKey;
  std::u16string valueName;
  std::u16string mode;  // as written
  int32_t wow64 = 1;    // 0: the 64-bit view first on 64-bit Windows
};

// The configuration's variables in document order.
class KVariableParser {
 public:
  virtual ~KVariableParser() = default;

  // Replaces the items with the `item` children of `variable`. An item is
  // kept when it has mode, name, mainkey, subkey and keyname, its mode reads
  // "regfile" in any letter case and mainkey names hkcr, hkcu, hklm or hkus
  // (any case). False only for a null element.
  bool Load(const tinyxml2::XMLElement* variable);

  // The value of the first item called `name` (exact match). True when there
  // is such an item; its value is empty when the item's mode is not exactly
  // "regfile" or the registry value cannot be read.
  bool Lookup(std::u16string_view name, std::u16string& value) const;

  const std::vector<VariableItem>& items() const { return items_; }

 private:
  std::vector<VariableItem> items_;
};

// Expands the first built-in variable of the table that occurs in `text`
// (only that one kind per call: a text with two kinds needs two calls), then
// fills the first run of "?" with random hexadecimal digits and tidies the
// separators. False, with `text` unchanged, for an empty text, a text without
// a built-in variable, or a value that cannot be had; for a %VOREL% whose
// full path leaves the product's folder the call is false and the text keeps
// the replacement.
bool ExpandBuiltinVariables(std::u16string& text);

// `count` random hexadecimal digits (lower case) from the generator that
// fills the "?" of paths.
std::u16string RandomHexText(size_t count);

// Replaces each %#name% of `text` that names an item of `variables` by the
// item's value in one pass over the text as given: a value is never searched
// for further variables. A name without an item stays. Then calls
// ExpandBuiltinVariables (its result is not used).
void ExpandConfigVariables(const KVariableParser& variables, std::u16string& text);

// Replaces every %SOFTID% of `param` with the run's soft id (the run
// context's, else softid of section install of installconfig.ini) and runs
// the software manager's detail step on it. False for an empty soft id or a
// failed detail step; a param without %SOFTID% is true and unchanged.
bool ExpandSoftId(std::u16string& param);

// The software manager's program and parameters from section instbysoftmgr
// of installconfig.ini (path, param), expanded. False when the path is
// empty, does not expand, or names no file, or when ExpandSoftId fails.
bool GetSoftwareManagerCommand(std::u16string& path, std::u16string& param);

// The software manager's detail step for a program about to be installed by
// it (the parameters with the soft id filled in): an "install" switch is
// rewritten to the store's id when the soft's mapping is enabled
// (engine/app_store.h RewriteStoreSwitch in store mode). False when that
// rewrite fails.
bool SoftwareManagerDetailStep(std::u16string& param);

// The full form of a Windows path without touching the file system:
// separators made "\", "." and empty elements dropped, ".." taking away the
// element before it but never the root ("C:\" or "\\server\share\"), no
// final separator but the root's. Empty for a path that does not start at a
// drive or a share (it has no full form without a current folder).
std::u16string NormalizePath(std::u16string_view path);

}  // namespace engine
