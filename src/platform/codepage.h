// Text through the system code page (the "ANSI" code page) and other Windows
// code pages. Characters that the code page lacks become '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint32_t kCodePageUtf8 = 65001;

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

std::string ToCodePage(uint32_t code_page, std::u16string_view text);
std::u16string FromCodePage(uint32_t code_page, std::string_view bytes);

}  // namespace platform
