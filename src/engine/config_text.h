// Attribute texts of the channel configuration document.
//
// The configuration is UTF-8 XML. Its attribute texts are decoded as UTF-8,
// so Chinese titles and folder names arrive intact. A document that declares
// a legacy encoding (gbk, gb2312, ...) was written in the server's code page,
// which on the target machines is the system code page: its texts, and any
// text that is not valid UTF-8, are read through the system code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace engine {

// True when the document's declaration names an encoding other than UTF-8.
bool DeclaresLegacyEncoding(const tinyxml2::XMLDocument& document);

// The text of attribute `name` of `element`, decoded as above; nothing when
// the attribute is absent.
std::optional<std::u16string> ConfigAttribute(const tinyxml2::XMLElement& element,
                                              const char* name);
// As ConfigAttribute, empty when absent.
std::u16string ConfigText(const tinyxml2::XMLElement& element, const char* name);

// A number attribute: leading blanks, a sign, digits; anything else ends it,
// no digits give 0, and values beyond the 32-bit range stop at its ends.
// `absent` when the attribute is missing.
int32_t ConfigNumber(const tinyxml2::XMLElement& element, const char* name, int32_t absent = 0);
// The same reading of a text.
int32_t ReadConfigNumber(std::u16string_view text);

// The registry root a `mainkey` attribute names: "hkcr", "hkcu", "hklm" or
// "hkus" in any letter case. False for any other text.
bool ParseRootKeyName(std::u16string_view name, platform::RegRoot& root);

}  // namespace engine
