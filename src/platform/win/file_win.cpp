// Files and drives on Windows: kernel32.
#include "platform/win/win32.h"

#include <winioctl.h>

#include "platform/drive.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace platform {

using win::ScopedHandle;
using win::W;

// Returns the calling thread's last Win32 error code, as set by the most recent failing system
// call on this thread.
int LastError() { return static_cast<int>(::GetLastError()); }

// INVALID_FILE_ATTRIBUTES comes back unchanged when the path cannot be queried, so callers compare
// against it.
uint32_t GetAttributes(std::u16string_view path) { return ::GetFileAttributesW(W(path).c_str()); }

bool SetAttributes(std::u16string_view path, uint32_t attributes) {
  // An empty attribute set is sent as kAttrNormal rather than as zero.
  return ::SetFileAttributesW(W(path).c_str(), attributes ? attributes : kAttrNormal) != 0;
}

// True only for something that exists and is not a directory; a missing path and a directory both
// give false.
bool FileExists(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(W(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Any failure to read the attributes counts as absent.
bool DirectoryExists(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(W(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Returns -1 for a missing path or a directory; otherwise the two 32-bit halves are joined, e.g.
// high 1 and low 16 give 4294967312.
int64_t FileSize(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(W(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Creates one level only, so the parent must already exist.
bool MakeDirectory(std::u16string_view path) {
  return ::CreateDirectoryW(W(path).c_str(), nullptr) != 0;
}

// Creates the path and any missing parents, succeeding when it already is a directory and failing
// with ERROR_ALREADY_EXISTS when a non-directory stands there; trailing separators are dropped
// first.
bool MakeDirectories(std::u16string_view path) {
  std::u16string p(path);
  while (!p.empty() && (p.back() == u'\\' || p.back() == u'/')) p.pop_back();
  if (p.empty()) return false;
  const DWORD a = ::GetFileAttributesW(W(p).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return true;
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  // Recursion happens only for a separator past index 2, so a drive root is never created: C:\a\b
  // recurses to C:\a, whose separator sits at index 2, so that level is created directly.
  const size_t slash = p.find_last_of(u"\\/");
  if (slash != std::u16string::npos && slash > 2 && !MakeDirectories(p.substr(0, slash)))
    return false;
  // Another creator getting there first still counts as success through ERROR_ALREADY_EXISTS.
  return ::CreateDirectoryW(W(p).c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Fails on a non-empty directory; DeleteTree is the recursive form.
bool RemoveEmptyDirectory(std::u16string_view path) {
  return ::RemoveDirectoryW(W(path).c_str()) != 0;
}

bool RemoveFile(std::u16string_view path) { return ::DeleteFileW(W(path).c_str()) != 0; }

// Removes a file or a whole directory tree; a path that does not exist counts as already removed.
bool DeleteTree(std::u16string_view path) {
  const std::wstring p = W(path);
  const DWORD a = ::GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  // A read-only bit would make the delete calls fail, so it is cleared first.
  if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link is removed, never followed.
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(p.c_str()) != 0
                                          : ::DeleteFileW(p.c_str()) != 0;
  }
  WIN32_FIND_DATAW fd;
  // A directory that cannot be listed is still tried for removal below.
  HANDLE find = ::FindFirstFileW((p + L"\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0) continue;
      // Child results are ignored; any child that stays behind keeps the directory non-empty, so
      // the final removal reports false.
      DeleteTree(std::u16string(path) + u"\\" + win::U(fd.cFileName));
    } while (::FindNextFileW(find, &fd));
    ::FindClose(find);
  }
  return ::RemoveDirectoryW(p.c_str()) != 0;
}

// The flags are translated bit by bit, so callers never pass Win32 values.
bool MovePath(std::u16string_view from, std::u16string_view to, uint32_t flags) {
  DWORD f = 0;
  if (flags & kMoveReplaceExisting) f |= MOVEFILE_REPLACE_EXISTING;
  if (flags & kMoveCopyAllowed) f |= MOVEFILE_COPY_ALLOWED;
  if (flags & kMoveDelayUntilReboot) f |= MOVEFILE_DELAY_UNTIL_REBOOT;
  const std::wstring target = W(to);
  // An empty destination is passed as null, which MoveFileExW treats as a delete, deferred to
  // reboot when that flag is set.
  return ::MoveFileExW(W(from).c_str(), to.empty() ? nullptr : target.c_str(), f) != 0;
}

bool CopyFileTo(std::u16string_view from, std::u16string_view to, bool fail_if_exists) {
  return ::CopyFileW(W(from).c_str(), W(to).c_str(), fail_if_exists) != 0;
}

// Lists entries without . and ..; a path that cannot be opened and an empty directory both give an
// empty vector.
std::vector<DirEntry> ListDirectory(std::u16string_view path) {
  std::vector<DirEntry> out;
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileW((W(path) + L"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0) continue;
    DirEntry e;
    e.name = win::U(fd.cFileName);
    e.attributes = fd.dwFileAttributes;
    e.size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    out.push_back(std::move(e));
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  return out;
}

// --- File -------------------------------------------------------------------

struct File::Impl {
  // Owns the Win32 handle; an invalid handle means the File is closed.
  ScopedHandle handle;
};

// impl_ is allocated up front so members can dereference it after an IsOpen check.
File::File() : impl_(std::make_unique<Impl>()) {}
File::~File() = default;
File::File(File&& other) noexcept : impl_(std::move(other.impl_)) {
  // The moved-from File gets a fresh Impl so it stays usable and reads as closed.
  other.impl_ = std::make_unique<Impl>();
}
File& File::operator=(File&& other) noexcept {
  // Swapping hands this File's old handle to other, and closing other right after releases it.
  if (this != &other) std::swap(impl_, other.impl_);
  other.Close();
  return *this;
}

// Returns 0 on success or the Win32 error code; any earlier handle is closed first, so a failed
// open leaves the File closed.
int File::Open(std::u16string_view path, Access access, Disposition disposition, uint32_t share) {
  Close();
  DWORD desired = access == Access::Read    ? GENERIC_READ
                  : access == Access::Write ? GENERIC_WRITE
                                            : GENERIC_READ | GENERIC_WRITE;
  DWORD creation = OPEN_EXISTING;
  switch (disposition) {
    case Disposition::OpenExisting:
      creation = OPEN_EXISTING;
      break;
    case Disposition::CreateAlways:
      creation = CREATE_ALWAYS;
      break;
    case Disposition::OpenAlways:
      creation = OPEN_ALWAYS;
      break;
    case Disposition::CreateNew:
      creation = CREATE_NEW;
      break;
  }
  // The share bits go to CreateFileW unchanged, so they must equal the Win32 values; masking with
  // kShareAll drops any other bits.
  static_assert(kShareRead == FILE_SHARE_READ && kShareWrite == FILE_SHARE_WRITE &&
                kShareDelete == FILE_SHARE_DELETE);
  HANDLE h = ::CreateFileW(W(path).c_str(), desired, share & kShareAll, nullptr, creation,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  impl_->handle = ScopedHandle(h);
  return 0;
}

bool File::IsOpen() const { return impl_ && impl_->handle.valid(); }
void File::Close() {
  if (impl_) impl_->handle.Reset();
}

// Reads until size bytes arrive or end of file; returns the count, short only at end of file, or
// -1 on error or when closed.
int64_t File::Read(void* buffer, size_t size) {
  if (!IsOpen()) return -1;
  size_t done = 0;
  while (done < size) {
    // Chunks are capped at 1 GiB so each request fits a DWORD, e.g. 3 GiB takes three calls.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(impl_->handle.get(), static_cast<char*>(buffer) + done, chunk, &got, nullptr))
      return -1;
    // A zero-byte read means end of file.
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int64_t File::Write(const void* buffer, size_t size) {
  if (!IsOpen()) return -1;
  size_t done = 0;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD put = 0;
    // A write that accepts nothing is treated as failure so the loop cannot spin.
    if (!::WriteFile(impl_->handle.get(), static_cast<const char*>(buffer) + done, chunk, &put,
                     nullptr) ||
        put == 0)
      return -1;
    done += put;
  }
  return static_cast<int64_t>(done);
}

// Positions from the start of the file; false when closed or the offset is rejected.
bool File::Seek(int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return IsOpen() && ::SetFilePointerEx(impl_->handle.get(), to, nullptr, FILE_BEGIN) != 0;
}

int64_t File::Tell() const {
  LARGE_INTEGER zero{}, at;
  // Moving by zero from the current position returns that position without changing it.
  if (!IsOpen() || !::SetFilePointerEx(impl_->handle.get(), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

// Cuts or extends the file to end at the current position, so Seek comes first.
bool File::TruncateHere() { return IsOpen() && ::SetEndOfFile(impl_->handle.get()) != 0; }

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !::GetFileSizeEx(impl_->handle.get(), &size)) return -1;
  return size.QuadPart;
}

// Pushes buffered writes to the device; false when closed.
bool File::Flush() { return IsOpen() && ::FlushFileBuffers(impl_->handle.get()) != 0; }

// --- Drives -----------------------------------------------------------------

std::vector<char16_t> LogicalDrives() {
  // Bit 0 of the mask is A and bit 25 is Z, e.g. a mask of 0b101 gives A and C.
  std::vector<char16_t> out;
  const DWORD mask = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) out.push_back(static_cast<char16_t>(u'A' + i));
  return out;
}

DriveType DriveTypeOf(char16_t letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  // The raw GetDriveTypeW code is cast directly, so DriveType's values are read as those codes.
  return static_cast<DriveType>(::GetDriveTypeW(root));
}

// Sizes in bytes for the volume holding path: free_for_caller honours per-user quotas, total_free
// does not.
bool DiskFreeSpace(std::u16string_view path, FreeSpace& out) {
  ULARGE_INTEGER caller, total, free;
  if (!::GetDiskFreeSpaceExW(W(path).c_str(), &caller, &total, &free)) return false;
  out.free_for_caller = caller.QuadPart;
  out.total = total.QuadPart;
  out.total_free = free.QuadPart;
  return true;
}

BusType GetBusType(char16_t letter) {
  // Opening the volume with zero access asks only for device queries, so no read rights on it are
  // needed.
  const wchar_t device[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(letter), L':', 0};
  ScopedHandle volume(::CreateFileW(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!volume.valid()) return BusType::Unknown;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // The 8-byte alignment lets the buffer be read as STORAGE_DEVICE_DESCRIPTOR; returned must cover
  // that whole struct before BusType is read.
  alignas(8) unsigned char buffer[1024] = {};
  DWORD returned = 0;
  if (!::DeviceIoControl(volume.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer,
                         sizeof buffer, &returned, nullptr) ||
      returned < sizeof(STORAGE_DEVICE_DESCRIPTOR))
    return BusType::Unknown;
  // The storage bus code is cast directly to BusType.
  return static_cast<BusType>(reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer)->BusType);
}

// Looked up at run time: 32-bit Windows XP before SP2 has neither function.
FileRedirectionOff::FileRedirectionOff() {
  // Only a 32-bit process on 64-bit Windows is redirected, so any other process leaves active_
  // false and the destructor does nothing.
  BOOL wow64 = FALSE;
  if (!::IsWow64Process(::GetCurrentProcess(), &wow64) || !wow64) return;
  using Disable = BOOL(WINAPI*)(PVOID*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto disable = reinterpret_cast<Disable>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
  // previous_ keeps the state the destructor hands back; active_ is set only when disabling
  // succeeded.
  if (disable != nullptr && disable(&previous_)) active_ = true;
}

// Restores redirection only when this object turned it off; the setting belongs to the calling
// thread, so the object must be destroyed on the thread that created it.
FileRedirectionOff::~FileRedirectionOff() {
  if (!active_) return;
  using Revert = BOOL(WINAPI*)(PVOID);
  auto revert = reinterpret_cast<Revert>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "Wow64RevertWow64FsRedirection")));
  if (revert != nullptr) revert(previous_);
}

}  // namespace platform
