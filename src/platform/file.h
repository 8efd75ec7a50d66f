// Files and folders by Windows path ("C:\dir\name"). On Windows these are the
// kernel32 calls; in the simulated machine drive letters map to host folders
// and names compare without regard to case, as on NTFS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Names differ from the Win32 functions on purpose: <windows.h> turns those
// into macros, which would rename these declarations in some files only.

namespace platform {

// File attribute bits (FILE_ATTRIBUTE_*).
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Returns kInvalidAttributes when the path does not exist.
uint32_t GetAttributes(std::u16string_view path);
bool SetAttributes(std::u16string_view path, uint32_t attributes);
bool FileExists(std::u16string_view path);       // a file, not a folder
bool DirectoryExists(std::u16string_view path);  // a folder

// Reads a whole file. Fails with kErrorFileTooLarge when it is larger than
// max_bytes; other failures give the Win32 error (kErrorFileNotFound, ...).
int ReadWholeFile(std::u16string_view path, std::string& out, uint64_t max_bytes = UINT64_MAX);
// Creates or truncates the file and writes the bytes.
int WriteWholeFile(std::u16string_view path, std::string_view data);

// Size of a file, or -1 when it cannot be opened.
int64_t FileSize(std::u16string_view path);

bool MakeDirectory(std::u16string_view path);         // one level; false if it exists
bool MakeDirectories(std::u16string_view path);       // every missing level; true if it exists
bool RemoveEmptyDirectory(std::u16string_view path);  // empty folders only
bool RemoveFile(std::u16string_view path);
// Removes a folder with everything in it (read-only items included). True when
// nothing is left at the path.
bool DeleteTree(std::u16string_view path);

inline constexpr uint32_t kMoveReplaceExisting = 0x1;
inline constexpr uint32_t kMoveCopyAllowed = 0x2;
inline constexpr uint32_t kMoveDelayUntilReboot = 0x4;
// MoveFileEx. With kMoveDelayUntilReboot the move (or, with an empty target,
// the deletion) is queued for the next start of Windows and nothing moves now.
bool MovePath(std::u16string_view from, std::u16string_view to, uint32_t flags = 0);
bool CopyFileTo(std::u16string_view from, std::u16string_view to, bool fail_if_exists);

// Names of the entries of a folder (without "." and ".."), or empty.
struct DirEntry {
  std::u16string name;
  uint32_t attributes = 0;
  uint64_t size = 0;
};
std::vector<DirEntry> ListDirectory(std::u16string_view path);

// Last Win32 error of the calling thread, set by the calls above that return
// bool (as GetLastError would be).
int LastError();

// Switches off the file-system redirection of a 32-bit process on 64-bit
// Windows for the calling thread while the object lives (System32 then means
// the native system folder, not SysWOW64), and restores it when the object
// goes. Library loads by name go wrong while it is off: keep the span to the
// file tests. Does nothing for a 64-bit process or on 32-bit Windows.
class FileRedirectionOff {
 public:
  FileRedirectionOff();
  ~FileRedirectionOff();
  FileRedirectionOff(const FileRedirectionOff&) = delete;
  FileRedirectionOff& operator=(const FileRedirectionOff&) = delete;
  // True when redirection was on for this thread and is off now.
  bool active() const { return active_; }

 private:
  void* previous_ = nullptr;
  bool active_ = false;
};

// An open file. Move-only; closes on destruction.
class File {
 public:
  enum class Access { Read, Write, ReadWrite };
  enum class Disposition { OpenExisting, CreateAlways, OpenAlways, CreateNew };

  File();
  ~File();
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // What other opens of the same file may do while this one is open
  // (FILE_SHARE_*). An open that conflicts with one already held fails with
  // kErrorSharingViolation, and so do moving and deleting a file held without
  // kShareDelete.
  static constexpr uint32_t kShareNone = 0;
  static constexpr uint32_t kShareRead = 0x1;
  static constexpr uint32_t kShareWrite = 0x2;
  static constexpr uint32_t kShareDelete = 0x4;
  static constexpr uint32_t kShareAll = kShareRead | kShareWrite | kShareDelete;

  // Returns 0 or a Win32 error.
  int Open(std::u16string_view path, Access access, Disposition disposition,
           uint32_t share = kShareAll);
  bool IsOpen() const;
  void Close();

  // Bytes read or written, or -1 on failure.
  int64_t Read(void* buffer, size_t size);
  int64_t Write(const void* buffer, size_t size);
  bool Seek(int64_t offset);  // from the start
  int64_t Tell() const;       // the file pointer, or -1
  bool TruncateHere();        // the file ends at the file pointer
  int64_t Size() const;
  bool Flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
