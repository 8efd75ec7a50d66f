// INI text held in memory as sections of key-value pairs. Stricter than the
// Windows profile functions: a line that is neither a section header nor a
// key assignment ends the parse.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace cf::ini {

class KIniWrapper {
 public:
  // Files above this size are not read at all.
  static constexpr uint64_t kMaxFileBytes = 2 * 1024 * 1024;

  KIniWrapper() = default;
  virtual ~KIniWrapper() = default;

  // Replaces the content with the parsed lines of the UTF-8 file. True when the
  // file was read, whether or not every line was accepted (ask
  // LastParseComplete()). A file that is missing, unreadable or larger than
  // kMaxFileBytes fails and leaves the wrapper empty.
  bool LoadFile(std::u16string_view path);
  // The byte-to-text half of LoadFile: decodes UTF-8, turns every carriage
  // return into a line feed and parses. Returns the parse result.
  bool LoadBytes(std::string_view bytes);

  // Replaces the content with the lines of `text` from its first "[" on.
  // True when every line up to the end was accepted; the pairs read before a
  // rejected line stay available.
  virtual bool ParseText(std::u16string_view text);
  // Sections and keys in ascending order, lower-cased, with CR LF line ends.
  // Always true.
  virtual bool ToText(std::u16string& out);

  // Section and key compare without regard to case. Empty when absent.
  std::u16string GetValue(std::u16string_view section, std::u16string_view key) const;
  // The key of section "install" as a decimal integer, or `default_value`
  // when the key is absent.
  int GetInstallInt(std::u16string_view key, int default_value) const;

  // Whether the last ParseText (or load) accepted every line. False after a
  // failed LoadFile.
  bool LastParseComplete() const { return last_parse_complete_; }

 private:
  using Section = std::map<std::u16string, std::u16string>;

  void Clear();
  bool ParseIniLine(std::u16string_view line);
  const std::u16string* Find(std::u16string_view section, std::u16string_view key) const;

  std::u16string current_section_;
  std::map<std::u16string, Section> sections_;
  bool last_parse_complete_ = false;
};

}  // namespace cf::ini
