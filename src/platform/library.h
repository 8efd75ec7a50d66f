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

// A library loaded from a full path and never unloaded. On the sim nothing
// can be loaded: Load fails with kErrorModNotFound for an existing file too.
class Library {
 public:
  // Returns 0 or a Win32 error; kErrorInvalidName for a path that is not
  // absolute ("X:\..." or "\\server\...").
  int Load(std::u16string_view full_path);
  bool IsLoaded() const { return module_ != nullptr; }
  // An export, or null.
  void* Symbol(const char* name) const;

 private:
  void* module_ = nullptr;
};

}  // namespace platform
