#include <process.h>

#include "base/text.h"
#include "platform/system_info.h"
#include "support/process.h"

namespace testsupport {

std::string BuiltProgram(const std::string& name) {
  std::u16string dir = platform::ExecutablePath();
  dir.erase(dir.find_last_of(u"\\/") + 1);
  return cf::text::ToUtf8(dir) + name + ".exe";
}

int RunProgram(const std::string& path, const std::vector<std::string>& args) {
  // The C runtime joins the arguments with blanks: quote those with blanks
  // (and only those, as a user would; quotes mean something to the installer).
  std::vector<std::wstring> owned;
  auto wide = [](const std::string& s) {
    const std::u16string u = cf::text::FromUtf8(s);
    return std::wstring(u.begin(), u.end());
  };
  auto quoted = [&](const std::string& s) {
    return s.empty() || s.find_first_of(" \t") != std::string::npos ? L"\"" + wide(s) + L"\""
                                                                     : wide(s);
  };
  owned.push_back(quoted(path));
  for (const auto& a : args) owned.push_back(quoted(a));
  std::vector<const wchar_t*> argv;
  for (const auto& a : owned) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const std::wstring program = wide(path);
  const intptr_t rc = ::_wspawnv(_P_WAIT, program.c_str(), argv.data());
  return rc < 0 ? -1 : static_cast<int>(rc);
}

}  // namespace testsupport
