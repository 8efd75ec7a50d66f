#include "platform/library.h"

#include "platform/errors.h"
#include "platform/win/win32.h"

namespace platform {

using win::W;


void RestrictLibrarySearch() {
  // Present from Windows 8, and on Windows 7 with its loader update.
  using SetDefault = BOOL(WINAPI*)(DWORD);
  auto set_default = reinterpret_cast<SetDefault>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default) set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryW(L"");  // takes the current folder out of the search
}

bool MapsAsLibraryImage(std::u16string_view full_path) {
  if (!IsFullLibraryPath(full_path)) return false;
  // Mapped as data: no entry code runs and no dependency is loaded.
  HMODULE module =
      ::LoadLibraryExW(W(std::u16string(full_path)).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  ::FreeLibrary(module);
  return true;
}

int Library::Load(std::u16string_view full_path) {
  if (!IsFullLibraryPath(full_path)) return kErrorInvalidName;
  std::u16string path(full_path);
  // The library's own dependencies are looked for beside it, then in the
  // system folder.
  HMODULE module = ::LoadLibraryExW(W(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return static_cast<int>(::GetLastError());
  module_ = module;
  return 0;
}

void* Library::Symbol(const char* name) const {
  if (!module_) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace platform
