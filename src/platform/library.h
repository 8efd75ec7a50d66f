// Libraries loaded at run time. Only full paths are accepted: a bare name
// would let the loader search the current folder and the folder of the
// executable (the download folder) before the system's.
#pragma once

#include <string_view>

namespace platform {

// "X:\..." or "\\server\...".
bool IsFullLibraryPath(std::u16string_view path);

// Restricts the process's own later loads by name to the system folder
// (SetDefaultDllDirectories on Windows; nothing on the sim).
void RestrictLibrarySearch();

// True when the file at the full path maps as a library image without running
// any of its code (LoadLibraryEx as a data file, unmapped again at once).
bool MapsAsLibraryImage(std::u16string_view full_path);

// A library loaded from a full path. It stays loaded until Free (the object
// going away does not unload it). On the sim a PE library file "loads" when
// its machine type fits the process's bits; its exports are the names of its
// export table, and a call runs nothing but is written to the machine's
// journal (tests/machines/README.md).
class Library {
 public:
  // Returns 0 or a Win32 error; kErrorInvalidName for a path that is not
  // absolute ("X:\..." or "\\server\..."). The library's own dependencies
  // are looked for beside it, then in the system folder: for libraries of an
  // installed product's folder.
  int Load(std::u16string_view full_path);
  // The same for a library from a folder that others may write to (a
  // download): its dependencies come from the system folder only, never from
  // beside it. A missing file fails with kErrorModNotFound, a file that is not
  // a library for this process with kErrorBadExeFormat.
  int LoadPackage(std::u16string_view full_path);
  bool IsLoaded() const { return module_ != nullptr; }
  // An export, or null (always null on the sim, which runs no library code).
  void* Symbol(const char* name) const;

  enum class CallResult { kCalled, kNoExport, kNotLoaded };
  // Calls the export `name` with one argument, a pointer to `text` with a
  // terminating NUL. The export may pop its argument itself (__stdcall) or
  // leave it to the caller (cdecl): the stack is restored either way.
  CallResult CallWithText(const char* name, std::u16string_view text) const;

  // Unloads the library (FreeLibrary); nothing when it is not loaded.
  void Free();

 private:
  void* module_ = nullptr;
};

}  // namespace platform
