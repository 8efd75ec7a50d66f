// Command-line switches: "-name", "--name", "/name", each with an optional
// ":value" or "=value", collected into a table whose names ignore letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace app {

// Hash and equality that fold letter case the way cf::text does, so a name
// finds its entry whatever case either side was written in.
struct SwitchNameHash {
  size_t operator()(std::u16string_view name) const;
};
struct SwitchNameEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};

using SwitchTable =
    std::unordered_map<std::u16string, std::u16string, SwitchNameHash, SwitchNameEqual>;

// One left-to-right scan of the command-line text (the part after the program
// path). A dash or slash outside a quoted stretch starts a switch, and a second
// dash right after a dash is skipped. The name runs up to a blank, ':' or '=';
// a name ended by a blank or the end of the text has the value "1". A value is
// either a double-quoted stretch (quotes removed; unterminated, it takes the
// rest of the text) or runs up to the next blank. Outside switches a double
// quote toggles a stretch that is skipped, and everything else is ignored. A
// later occurrence of a name replaces the earlier value; a lone dash or slash
// (empty name) is not stored. The text ends at its first NUL; blanks are space
// and tab.
SwitchTable ParseSwitches(std::u16string_view commandLine);

// The same scan keeping the text's order: each name once, at the place it
// was first written, with the value it was given last.
std::vector<std::pair<std::u16string, std::u16string>> OrderedSwitches(
    std::u16string_view commandLine);

bool HasSwitch(const SwitchTable& table, std::u16string_view name);
// The value of the switch, or empty when absent.
std::u16string SwitchValue(const SwitchTable& table, std::u16string_view name);

// Numbers in switch values are read with cf::text::ReadDecimal.

}  // namespace app
