#include <windows.h>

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

BoundedRun RunProgramWithin(const std::string& path, const std::vector<std::string>& args,
                            int timeout_ms) {
  BoundedRun run;
  auto wide = [](const std::string& s) {
    const std::u16string u = cf::text::FromUtf8(s);
    return std::wstring(u.begin(), u.end());
  };
  std::wstring command = L"\"" + wide(path) + L"\"";
  for (const auto& a : args) command += L" \"" + wide(a) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE null_error = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
  startup.hStdOutput = null_error;
  startup.hStdError = null_error;
  PROCESS_INFORMATION process{};
  const BOOL created = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  if (null_error != INVALID_HANDLE_VALUE) ::CloseHandle(null_error);
  if (!created) return run;
  run.started = true;
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    run.finished = true;
    run.exitCode = static_cast<int>(code);
  } else {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return run;
}

}  // namespace testsupport
