// The shell on Windows.
#include "platform/win/win32.h"

#include <shellapi.h>

#include "platform/shell.h"

namespace platform {

intptr_t ShellOpen(std::u16string_view verb, std::u16string_view file,
                   std::u16string_view parameters, int show) {
  const std::wstring v = win::W(verb), f = win::W(file), p = win::W(parameters);
  HINSTANCE r = ::ShellExecuteW(nullptr, v.empty() ? nullptr : v.c_str(), f.c_str(),
                                p.empty() ? nullptr : p.c_str(), nullptr, show);
  return reinterpret_cast<intptr_t>(r);
}

}  // namespace platform
