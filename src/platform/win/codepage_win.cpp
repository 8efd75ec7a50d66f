// Code-page conversions on Windows.
#include "platform/win/win32.h"

#include "platform/codepage.h"

namespace platform {

std::string ToCodePage(uint32_t code_page, std::u16string_view text) {
  if (text.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int n = static_cast<int>(text.size());
  // UTF-8 and some other code pages reject a default character.
  const bool plain = code_page == kCodePageUtf8 || code_page == 65000;
  int size = ::WideCharToMultiByte(code_page, 0, src, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(code_page, 0, src, n, out.data(), size, plain ? nullptr : "?", nullptr);
  return out;
}

std::u16string FromCodePage(uint32_t code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  int size = ::MultiByteToWideChar(code_page, 0, bytes.data(), n, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), n, out.data(), size);
  return win::U(out.data(), out.size());
}

std::string ToAnsi(std::u16string_view text) { return ToCodePage(CP_ACP, text); }
std::u16string FromAnsi(std::string_view bytes) { return FromCodePage(CP_ACP, bytes); }

}  // namespace platform
