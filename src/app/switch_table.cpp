#include "app/switch_table.h"

#include <limits>

#include "base/text.h"

namespace app {
namespace {

// The table starts small: command lines carry a handful of switches.
constexpr size_t kInitialBuckets = 17;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

size_t SwitchNameHash::operator()(std::u16string_view name) const {
  // FNV-1a over the folded characters, 16 bits at a time.
  uint64_t hash = 14695981039346656037ull;
  for (char16_t c : name) {
    hash ^= static_cast<uint16_t>(cf::text::ToLower(c));
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool SwitchNameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
  return cf::text::EqualsIgnoreCase(a, b);
}

namespace {

// The scan: calls found(name, value) for every switch in text order.
template <typename Found>
void ScanSwitches(std::u16string_view commandLine, Found found) {
  const std::u16string_view text = commandLine.substr(0, commandLine.find(u'\0'));
  const size_t n = text.size();
  size_t i = 0;
  bool quoted = false;
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted || (c != u'-' && c != u'/')) {
      ++i;
      continue;
    }

    ++i;
    if (c == u'-' && i < n && text[i] == u'-') ++i;
    const size_t nameStart = i;
    while (i < n && !IsBlank(text[i]) && text[i] != u':' && text[i] != u'=') ++i;
    const std::u16string_view name = text.substr(nameStart, i - nameStart);

    std::u16string_view value;
    if (i >= n || IsBlank(text[i])) {
      value = u"1";
    } else {
      ++i;  // ':' or '='
      if (i < n && text[i] == u'"') {
        const size_t valueStart = ++i;
        const size_t close = text.find(u'"', valueStart);
        const size_t valueEnd = close == std::u16string_view::npos ? n : close;
        value = text.substr(valueStart, valueEnd - valueStart);
        i = valueEnd == n ? n : valueEnd + 1;
      } else {
        const size_t valueStart = i;
        while (i < n && !IsBlank(text[i])) ++i;
        value = text.substr(valueStart, i - valueStart);
      }
    }
    if (!name.empty()) found(name, value);
  }
}

}  // namespace

SwitchTable ParseSwitches(std::u16string_view commandLine) {
  SwitchTable table(kInitialBuckets);
  ScanSwitches(commandLine, [&](std::u16string_view name, std::u16string_view value) {
    table.insert_or_assign(std::u16string(name), std::u16string(value));
  });
  return table;
}

std::vector<std::pair<std::u16string, std::u16string>> OrderedSwitches(
    std::u16string_view commandLine) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  ScanSwitches(commandLine, [&](std::u16string_view name, std::u16string_view value) {
    for (auto& entry : out)
      if (cf::text::EqualsIgnoreCase(entry.first, name)) {
        entry.second = std::u16string(value);
        return;
      }
    out.emplace_back(std::u16string(name), std::u16string(value));
  });
  return out;
}

bool HasSwitch(const SwitchTable& table, std::u16string_view name) {
  return table.find(std::u16string(name)) != table.end();
}

std::u16string SwitchValue(const SwitchTable& table, std::u16string_view name) {
  const auto it = table.find(std::u16string(name));
  return it == table.end() ? std::u16string() : it->second;
}

}  // namespace app
