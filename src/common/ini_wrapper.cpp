#include "common/ini_wrapper.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "platform/file.h"

namespace cf::ini {
namespace {

bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string_view TrimWhiteSpace(std::u16string_view s) {
  while (!s.empty() && IsWhiteSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhiteSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string_view TrimLeadingSpaces(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  return s;
}

std::u16string_view TrimTrailingSpaces(std::u16string_view s) {
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
  return TrimTrailingSpaces(TrimLeadingSpaces(s));
}

}  // namespace

void KIniWrapper::Clear() {
  sections_.clear();
  current_section_.clear();
  last_parse_complete_ = false;
}

bool KIniWrapper::LoadFile(std::u16string_view path) {
  Clear();
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes, kMaxFileBytes) != 0) return false;
  LoadBytes(bytes);
  // The parse result is kept for LastParseComplete(); callers of LoadFile only
  // learn whether the file could be read.
  return true;
}

bool KIniWrapper::LoadBytes(std::string_view bytes) {
  // A byte-order mark survives decoding; ParseText skips everything before the
  // first "[" anyway.
  std::u16string text = text::FromUtf8(bytes);
  std::replace(text.begin(), text.end(), u'\r', u'\n');
  return ParseText(text);
}

bool KIniWrapper::ParseText(std::u16string_view text) {
  Clear();
  const size_t first = text.find(u'[');
  if (first == std::u16string_view::npos) return false;
  text.remove_prefix(first);
  while (!text.empty()) {
    const size_t end = text.find(u'\n');
    const size_t length = end == std::u16string_view::npos ? text.size() : end + 1;
    if (!ParseIniLine(text.substr(0, length))) return false;
    text.remove_prefix(length);
  }
  last_parse_complete_ = true;
  return true;
}

bool KIniWrapper::ParseIniLine(std::u16string_view line) {
  line = TrimSpaces(TrimWhiteSpace(line));
  if (line.empty()) return true;
  if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
    const std::u16string_view name = TrimSpaces(line.substr(1, line.size() - 2));
    if (name.empty()) return false;
    current_section_ = text::ToLower(name);
    return true;
  }
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return false;
  const std::u16string_view key = TrimTrailingSpaces(line.substr(0, equals));
  if (key.empty()) return false;
  const std::u16string_view value = TrimLeadingSpaces(line.substr(equals + 1));
  sections_[current_section_].insert_or_assign(text::ToLower(key), std::u16string(value));
  return true;
}

bool KIniWrapper::ToText(std::u16string& out) {
  out.clear();
  for (const auto& [name, section] : sections_) {
    out.append(u"[").append(name).append(u"]\r\n");
    for (const auto& [key, value] : section)
      out.append(key).append(u"=").append(value).append(u"\r\n");
  }
  return true;
}

const std::u16string* KIniWrapper::Find(std::u16string_view section,
                                        std::u16string_view key) const {
  const auto s = sections_.find(text::ToLower(section));
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(text::ToLower(key));
  return k == s->second.end() ? nullptr : &k->second;
}

std::u16string KIniWrapper::GetValue(std::u16string_view section, std::u16string_view key) const {
  const std::u16string* value = Find(section, key);
  return value ? *value : std::u16string();
}

int KIniWrapper::GetInstallInt(std::u16string_view key, int default_value) const {
  const std::u16string* value = Find(u"install", key);
  if (!value) return default_value;
  return cf::text::ReadDecimal(*value);
}

}  // namespace cf::ini
