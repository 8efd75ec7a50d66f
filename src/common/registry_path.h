// Registry paths written as one text: a root name such as
// "HKEY_LOCAL_MACHINE", a backslash, and the sub path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace cf {

// The predefined key whose name the path starts with, ignoring case. The
// name needs no backslash after it: "HKEY_USERSX" still gives HKEY_USERS.
std::optional<platform::RegRoot> ParseRegistryRoot(std::u16string_view path);

// The text after the first backslash; empty when there is none or it is the
// last character.
std::u16string RegistrySubPath(std::u16string_view path);

}  // namespace cf
