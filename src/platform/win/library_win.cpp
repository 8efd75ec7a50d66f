#include "platform/win/win32.h"

#include <delayimp.h>

#include "platform/errors.h"
#include "platform/library.h"

namespace platform {

using win::W;

namespace {

// The Windows libraries that are not among the system's known libraries
// (version, iphlpapi, crypt32, bcrypt, secur32) are imported through
// delay-load libraries (cmake/DelayImports.cmake): nothing is looked up when
// the installer starts, and the first call into one of them comes here to
// load it by its full path in the system folder. Without this hook the
// runtime's delay-load helper would load it by name, from the installer's
// own folder first on a Windows without the newer search flags.
FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) return nullptr;
  // A library that cannot be had from there must not be looked for by name
  // instead (what the helper does after a null answer): the installer's
  // own module stands in, the function is not found in it, and the call
  // fails as a missing import would.
  const auto refused = reinterpret_cast<FARPROC>(::GetModuleHandleW(nullptr));
  wchar_t path[MAX_PATH + 64];
  const UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return refused;
  size_t at = n;
  path[at++] = L'\\';
  // The names come from the installer's own import tables: short, plain ASCII.
  for (const char* c = info->szDll; *c != 0 && at < MAX_PATH + 62; ++c)
    path[at++] = static_cast<wchar_t>(static_cast<unsigned char>(*c));
  path[at] = 0;
  HMODULE module = ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module ? reinterpret_cast<FARPROC>(module) : refused;
}

// Installed before main: nothing calls into those libraries that early.
struct DelayLoadHook {
  DelayLoadHook() { __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder; }
} const g_delay_load_hook;

}  // namespace

void RestrictLibrarySearch() {
  __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder;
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

namespace {

// Windows 8 and later, and Windows 7 with its loader update, know the
// LOAD_LIBRARY_SEARCH_* flags; AddDllDirectory comes with them.
bool SearchFlagsKnown() {
  return ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
}

#if defined(__i386__)
// Calls function(argument) and puts the stack pointer back from EBP
// afterwards, so a function that pops its argument (__stdcall) and one that
// leaves it to the caller (cdecl) both return to a whole stack. Naked: the
// body is the whole function; noipa: the compiler treats it as opaque and
// keeps the plain cdecl call it is written for.
extern "C" __attribute__((naked, noipa)) void ZentrelCallWithPointer(void* /*function*/,
                                                                     const void* /*argument*/) {
  __asm__(
      "pushl %ebp\n\t"
      "movl %esp, %ebp\n\t"
      "pushl 12(%ebp)\n\t"  // argument
      "call *8(%ebp)\n\t"   // function
      "movl %ebp, %esp\n\t"
      "popl %ebp\n\t"
      "ret\n\t");
}
#endif

void CallWithPointer(void* function, const void* argument) {
#if defined(__i386__)
  ZentrelCallWithPointer(function, argument);
#else
  // x86-64 and ARM64 have one calling convention.
  reinterpret_cast<void (*)(const void*)>(function)(argument);
#endif
}

}  // namespace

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

int Library::LoadPackage(std::u16string_view full_path) {
  if (!IsFullLibraryPath(full_path)) return kErrorInvalidName;
  std::u16string path(full_path);
  // Dependencies from the system folder only. A Windows 7 without the
  // loader update knows no such flag: there the standard order applies (the
  // installer's folder, the system folders, PATH; the current folder is out
  // since RestrictLibrarySearch), which does not look beside the library.
  const DWORD flags = SearchFlagsKnown() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0;
  HMODULE module = ::LoadLibraryExW(W(path).c_str(), nullptr, flags);
  if (!module) return static_cast<int>(::GetLastError());
  module_ = module;
  return 0;
}

void* Library::Symbol(const char* name) const {
  if (!module_) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module_), name));
}

Library::CallResult Library::CallWithText(const char* name, std::u16string_view text) const {
  if (!module_) return CallResult::kNotLoaded;
  void* function = Symbol(name);
  if (!function) return CallResult::kNoExport;
  const std::wstring argument = W(text);
  CallWithPointer(function, argument.c_str());
  return CallResult::kCalled;
}

void Library::Free() {
  if (!module_) return;
  ::FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
}

}  // namespace platform
