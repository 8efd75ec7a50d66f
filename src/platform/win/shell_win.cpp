// The shell on Windows.
#include "platform/win/win32.h"

#include <shellapi.h>
#include <shlobj.h>

#include "platform/shell.h"

namespace platform {

intptr_t ShellOpen(std::u16string_view verb, std::u16string_view file,
                   std::u16string_view parameters, int show) {
  const std::wstring v = win::W(verb), f = win::W(file), p = win::W(parameters);
  HINSTANCE r = ::ShellExecuteW(nullptr, v.empty() ? nullptr : v.c_str(), f.c_str(),
                                p.empty() ? nullptr : p.c_str(), nullptr, show);
  return reinterpret_cast<intptr_t>(r);
}

std::u16string ProgramFilesFolder() {
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAM_FILES, FALSE)) return {};
  std::u16string out = win::U(path);
  while (out.size() > 3 && out.back() == u'\\') out.pop_back();
  return out;
}

std::optional<std::u16string> BrowseForFolder(uintptr_t owner, std::u16string_view title,
                                              std::u16string_view displayName) {
  wchar_t saved[MAX_PATH] = {};
  const DWORD savedLength = ::GetCurrentDirectoryW(MAX_PATH, saved);
  LPITEMIDLIST root = nullptr;
  ::SHGetSpecialFolderLocation(reinterpret_cast<HWND>(owner), CSIDL_DRIVES, &root);
  wchar_t name[MAX_PATH] = {};
  const std::wstring preset = win::W(displayName.substr(0, MAX_PATH - 1));
  std::copy(preset.begin(), preset.end(), name);
  const std::wstring heading = win::W(title);
  BROWSEINFOW info{};
  info.hwndOwner = reinterpret_cast<HWND>(owner);
  info.pidlRoot = root;
  info.pszDisplayName = name;
  info.lpszTitle = heading.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = ::SHBrowseForFolderW(&info);
  std::optional<std::u16string> out;
  wchar_t path[MAX_PATH] = {};
  if (chosen && ::SHGetPathFromIDListW(chosen, path)) out = win::U(path);
  if (chosen) ::CoTaskMemFree(chosen);
  if (root) ::CoTaskMemFree(root);
  if (savedLength > 0 && savedLength < MAX_PATH) ::SetCurrentDirectoryW(saved);
  return out;
}

}  // namespace platform
