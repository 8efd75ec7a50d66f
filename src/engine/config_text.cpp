#include "engine/config_text.h"

#include <tinyxml2.h>

#include <cstring>

#include "base/text.h"
#include "platform/codepage.h"

namespace engine {
namespace {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    uint32_t cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The value of `encoding="..."` in a declaration's text, lower-cased.
std::string DeclaredEncoding(std::string_view declaration) {
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t i = declaration.find_first_of("\"'", at);
  if (i == std::string_view::npos) return {};
  const char quote = declaration[i++];
  const size_t end = declaration.find(quote, i);
  if (end == std::string_view::npos) return {};
  std::string name(declaration.substr(i, end - i));
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return name;
}

}  // namespace

bool DeclaresLegacyEncoding(const tinyxml2::XMLDocument& document) {
  for (const tinyxml2::XMLNode* n = document.FirstChild(); n; n = n->NextSibling()) {
    if (n->ToElement()) break;
    const tinyxml2::XMLDeclaration* declaration = n->ToDeclaration();
    if (!declaration || !declaration->Value()) continue;
    const std::string encoding = DeclaredEncoding(declaration->Value());
    return !encoding.empty() && encoding != "utf-8" && encoding != "utf8";
  }
  return false;
}

std::optional<std::u16string> ConfigAttribute(const tinyxml2::XMLElement& element,
                                              const char* name) {
  const char* text = element.Attribute(name);
  if (!text) return std::nullopt;
  const std::string_view bytes(text, std::strlen(text));
  const tinyxml2::XMLDocument* document = element.GetDocument();
  if ((document && DeclaresLegacyEncoding(*document)) || !IsValidUtf8(bytes))
    return platform::FromAnsi(bytes);
  return cf::text::FromUtf8(bytes);
}

std::u16string ConfigText(const tinyxml2::XMLElement& element, const char* name) {
  return ConfigAttribute(element, name).value_or(std::u16string());
}

int32_t ReadConfigNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  return cf::text::ReadDecimal(text.substr(i));
}

bool ParseRootKeyName(std::u16string_view name, platform::RegRoot& root) {
  static constexpr struct {
    std::u16string_view name;
    platform::RegRoot root;
  } kRoots[] = {{u"hkcr", platform::RegRoot::ClassesRoot},
                {u"hkcu", platform::RegRoot::CurrentUser},
                {u"hklm", platform::RegRoot::LocalMachine},
                {u"hkus", platform::RegRoot::Users}};
  for (const auto& r : kRoots)
    if (cf::text::EqualsIgnoreCase(name, r.name)) {
      root = r.root;
      return true;
    }
  return false;
}

int32_t ConfigNumber(const tinyxml2::XMLElement& element, const char* name, int32_t absent) {
  const std::optional<std::u16string> text = ConfigAttribute(element, name);
  return text ? ReadConfigNumber(*text) : absent;
}

}  // namespace engine
