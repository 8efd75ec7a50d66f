// Files and drives of the simulated machine: Windows paths map to host paths
// under the drive folders; read-only is the host's write bit, enforced here so
// that it holds for root too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "base/text.h"
#include "platform/drive.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/sim/machine.h"

namespace platform {
namespace {

thread_local int t_last_error = 0;

bool Fail(int code) {
  t_last_error = code;
  return false;
}

bool Ok() {
  t_last_error = 0;
  return true;
}

int ErrnoToWin32(int e) {
  switch (e) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case ENOSPC:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return kErrorInvalidName;
    default:
      return kErrorInvalidParameter;
  }
}

// Missing parent folders are "path not found" on Windows, a missing last
// component "file not found".
int MissingError(const std::string& host) {
  auto slash = host.rfind('/');
  struct stat st;
  if (slash != std::string::npos && ::stat(host.substr(0, slash).c_str(), &st) != 0)
    return kErrorPathNotFound;
  return kErrorFileNotFound;
}

struct Stat {
  bool exists = false;
  bool dir = false;
  bool read_only = false;
  uint64_t size = 0;
};

Stat StatHost(const std::string& host) {
  struct stat st;
  Stat s;
  if (::stat(host.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dir = S_ISDIR(st.st_mode);
  s.read_only = !s.dir && (st.st_mode & S_IWUSR) == 0;
  s.size = static_cast<uint64_t>(st.st_size);
  return s;
}

std::optional<std::string> Map(std::u16string_view path) {
  int error = 0;
  auto host = sim::MapPath(path, &error);
  if (!host) t_last_error = error;
  return host;
}

bool RemoveTreeHost(const std::string& host) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = ::opendir(host.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        RemoveTreeHost(host + "/" + name);
      }
      ::closedir(dir);
    }
    return ::rmdir(host.c_str()) == 0;
  }
  return ::unlink(host.c_str()) == 0;
}

// Sharing between the open files of this process, as Windows checks it: each
// open file is known by its host identity (device and inode, so a held file
// stays held when it is renamed) with its access and share flags.
struct FileId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FileId&) const = default;
};
struct Holder {
  uint64_t id;
  bool read;
  bool write;
  uint32_t share;
};
std::mutex g_share_mutex;
std::multimap<FileId, Holder> g_holders;
uint64_t g_next_holder = 1;

std::optional<FileId> IdOf(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// True when an open with this access and share conflicts with a held one.
bool OpenConflicts(const FileId& id, bool read, bool write, uint32_t share) {
  std::lock_guard lock(g_share_mutex);
  auto [first, last] = g_holders.equal_range(id);
  for (auto it = first; it != last; ++it) {
    const Holder& h = it->second;
    if ((read && !(h.share & File::kShareRead)) || (write && !(h.share & File::kShareWrite)) ||
        (h.read && !(share & File::kShareRead)) || (h.write && !(share & File::kShareWrite)))
      return true;
  }
  return false;
}

// True when some open of the file does not let it be renamed or deleted.
bool HeldAgainstDelete(const std::string& host) {
  auto id = IdOf(host);
  if (!id) return false;
  std::lock_guard lock(g_share_mutex);
  auto [first, last] = g_holders.equal_range(*id);
  for (auto it = first; it != last; ++it)
    if (!(it->second.share & File::kShareDelete)) return true;
  return false;
}

}  // namespace

int LastError() { return t_last_error; }

uint32_t GetAttributes(std::u16string_view path) {
  auto host = Map(path);
  if (!host) return kInvalidAttributes;
  Stat s = StatHost(*host);
  if (!s.exists) {
    t_last_error = MissingError(*host);
    return kInvalidAttributes;
  }
  uint32_t attrs = s.dir ? kAttrDirectory : kAttrArchive;
  if (s.read_only) attrs |= kAttrReadOnly;
  return attrs;
}

bool SetAttributes(std::u16string_view path, uint32_t attributes) {
  auto host = Map(path);
  if (!host) return false;
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) return Fail(MissingError(*host));
  if (S_ISDIR(st.st_mode)) return Ok();  // read-only has no meaning on folders here
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
  return ::chmod(host->c_str(), mode) == 0 ? Ok() : Fail(ErrnoToWin32(errno));
}

bool FileExists(std::u16string_view path) {
  uint32_t a = GetAttributes(path);
  return a != kInvalidAttributes && !(a & kAttrDirectory);
}

bool DirectoryExists(std::u16string_view path) {
  uint32_t a = GetAttributes(path);
  return a != kInvalidAttributes && (a & kAttrDirectory);
}

int64_t FileSize(std::u16string_view path) {
  auto host = Map(path);
  if (!host) return -1;
  Stat s = StatHost(*host);
  if (!s.exists || s.dir) return -1;
  return static_cast<int64_t>(s.size);
}

bool MakeDirectory(std::u16string_view path) {
  auto host = Map(path);
  if (!host) return false;
  if (::mkdir(host->c_str(), 0755) != 0)
    return Fail(errno == ENOENT ? kErrorPathNotFound : ErrnoToWin32(errno));
  return Ok();
}

bool MakeDirectories(std::u16string_view path) {
  auto full = sim::FullPath(path);
  if (!full) return Fail(kErrorPathNotFound);
  // Create each level from the drive root down.
  for (size_t i = 3; i <= full->size(); ++i) {
    if (i == full->size() || (*full)[i] == u'\\') {
      auto prefix = std::u16string_view(*full).substr(0, i);
      uint32_t a = GetAttributes(prefix);
      if (a == kInvalidAttributes) {
        if (!MakeDirectory(prefix)) return false;
      } else if (!(a & kAttrDirectory)) {
        return Fail(kErrorAlreadyExists);
      }
    }
  }
  return Ok();
}

bool RemoveEmptyDirectory(std::u16string_view path) {
  auto host = Map(path);
  if (!host) return false;
  return ::rmdir(host->c_str()) == 0 ? Ok() : Fail(ErrnoToWin32(errno));
}

bool RemoveFile(std::u16string_view path) {
  auto host = Map(path);
  if (!host) return false;
  Stat s = StatHost(*host);
  if (!s.exists) return Fail(MissingError(*host));
  if (s.dir || s.read_only) return Fail(kErrorAccessDenied);
  if (HeldAgainstDelete(*host)) return Fail(kErrorSharingViolation);
  return ::unlink(host->c_str()) == 0 ? Ok() : Fail(ErrnoToWin32(errno));
}

bool DeleteTree(std::u16string_view path) {
  auto host = Map(path);
  if (!host) return false;
  if (!StatHost(*host).exists) return Ok();
  return RemoveTreeHost(*host) ? Ok() : Fail(kErrorAccessDenied);
}

namespace {

// A move queued for the next start of Windows goes where Windows keeps it:
// the PendingFileRenameOperations list of the session manager, as pairs of
// "\??\source" and "!\??\target" (or an empty target for a deletion).
bool QueueMoveAtReboot(std::u16string_view from, std::u16string_view to) {
  auto src = sim::FullPath(from);
  if (!src) return Fail(kErrorPathNotFound);
  std::u16string target;
  if (!to.empty()) {
    auto dst = sim::FullPath(to);
    if (!dst) return Fail(kErrorPathNotFound);
    target = u"!\\??\\" + *dst;
  }
  RegKey key;
  constexpr std::u16string_view kSessionManager =
      u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  if (int e = key.Create(RegRoot::LocalMachine, kSessionManager, RegView::Key64)) return Fail(e);
  RegValue list;
  if (key.QueryValue(u"PendingFileRenameOperations", list) != 0 || list.type != RegType::MultiSz)
    list = RegValue::MultiSz({});
  list.strings.push_back(u"\\??\\" + *src);
  list.strings.push_back(target);
  if (int e = key.SetValue(u"PendingFileRenameOperations", list)) return Fail(e);
  return Ok();
}

}  // namespace

bool MovePath(std::u16string_view from, std::u16string_view to, uint32_t flags) {
  if (flags & kMoveDelayUntilReboot) return QueueMoveAtReboot(from, to);
  auto src = Map(from);
  if (!src) return false;
  auto dst = Map(to);
  if (!dst) return false;
  Stat s = StatHost(*src);
  if (!s.exists) return Fail(MissingError(*src));
  Stat d = StatHost(*dst);
  if (d.exists) {
    if (!(flags & kMoveReplaceExisting) || s.dir) return Fail(kErrorAlreadyExists);
    if (d.dir || d.read_only) return Fail(kErrorAccessDenied);
    if (HeldAgainstDelete(*dst)) return Fail(kErrorSharingViolation);
  }
  if (HeldAgainstDelete(*src)) return Fail(kErrorSharingViolation);
  if (::rename(src->c_str(), dst->c_str()) == 0) return Ok();
  if (errno == EXDEV && !s.dir && (flags & kMoveCopyAllowed)) {
    if (!CopyFileTo(from, to, false)) return false;
    return RemoveFile(from);
  }
  return Fail(errno == ENOENT ? kErrorPathNotFound : ErrnoToWin32(errno));
}

bool CopyFileTo(std::u16string_view from, std::u16string_view to, bool fail_if_exists) {
  auto dst = Map(to);
  if (!dst) return false;
  Stat d = StatHost(*dst);
  if (d.exists && (fail_if_exists || d.dir))
    return Fail(fail_if_exists ? kErrorFileExists : kErrorAccessDenied);
  if (d.exists && d.read_only) return Fail(kErrorAccessDenied);
  std::string data;
  if (int e = ReadWholeFile(from, data)) return Fail(e);
  if (int e = WriteWholeFile(to, data)) return Fail(e);
  return Ok();
}

std::vector<DirEntry> ListDirectory(std::u16string_view path) {
  std::vector<DirEntry> out;
  auto host = Map(path);
  if (!host) return out;
  DIR* dir = ::opendir(host->c_str());
  if (dir == nullptr) {
    t_last_error = ErrnoToWin32(errno);
    return out;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    Stat s = StatHost(*host + "/" + name);
    DirEntry entry;
    entry.name = cf::text::FromUtf8(name);
    entry.attributes = s.dir ? kAttrDirectory : kAttrArchive;
    if (s.read_only) entry.attributes |= kAttrReadOnly;
    entry.size = s.dir ? 0 : s.size;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  t_last_error = 0;
  return out;
}

// --- File -------------------------------------------------------------------

struct File::Impl {
  int fd = -1;
  std::optional<FileId> id;  // registered in g_holders under holder
  uint64_t holder = 0;
  uint64_t size_limit = 0;  // the drive's file_size_limit; 0: none
};

File::File() : impl_(std::make_unique<Impl>()) {}
File::~File() { Close(); }
File::File(File&& other) noexcept : impl_(std::move(other.impl_)) {
  other.impl_ = std::make_unique<Impl>();
}
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    std::swap(impl_, other.impl_);
  }
  return *this;
}

int File::Open(std::u16string_view path, Access access, Disposition disposition, uint32_t share) {
  Close();
  int error = 0;
  auto host = sim::MapPath(path, &error);
  if (!host) return error;
  Stat s = StatHost(*host);
  if (s.dir) return kErrorAccessDenied;
  if (s.exists && s.read_only && access != Access::Read) return kErrorAccessDenied;
  const bool read = access != Access::Write;
  const bool write = access != Access::Read;
  if (s.exists) {
    auto id = IdOf(*host);
    // Replacing an existing file writes to it whatever the access asked for.
    const bool truncates = disposition == Disposition::CreateAlways;
    if (id && OpenConflicts(*id, read, write || truncates, share)) return kErrorSharingViolation;
  }
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  switch (disposition) {
    case Disposition::OpenExisting:
      break;
    case Disposition::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case Disposition::OpenAlways:
      flags |= O_CREAT;
      break;
    case Disposition::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  int fd = ::open(host->c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ENOENT) return MissingError(*host);
    return errno == EEXIST ? kErrorFileExists : ErrnoToWin32(errno);
  }
  impl_->fd = fd;
  if (const sim::DriveSpec* drive =
          sim::CurrentMachine().FindDrive(path.empty() ? u'?' : path[0])) {
    impl_->size_limit = drive->file_size_limit;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    std::lock_guard lock(g_share_mutex);
    impl_->id = FileId{st.st_dev, st.st_ino};
    impl_->holder = g_next_holder++;
    g_holders.emplace(*impl_->id, Holder{impl_->holder, read, write, share});
  }
  return 0;
}

bool File::IsOpen() const { return impl_ && impl_->fd >= 0; }

void File::Close() {
  if (IsOpen()) {
    if (impl_->id) {
      std::lock_guard lock(g_share_mutex);
      auto [first, last] = g_holders.equal_range(*impl_->id);
      for (auto it = first; it != last; ++it) {
        if (it->second.id == impl_->holder) {
          g_holders.erase(it);
          break;
        }
      }
      impl_->id.reset();
    }
    ::close(impl_->fd);
    impl_->fd = -1;
  }
}

int64_t File::Read(void* buffer, size_t size) {
  if (!IsOpen()) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(impl_->fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Write(const void* buffer, size_t size) {
  if (!IsOpen()) return -1;
  if (impl_->size_limit) {
    // A full disk: the write that would pass the limit fails as a whole.
    off_t at = ::lseek(impl_->fd, 0, SEEK_CUR);
    if (at < 0 || uint64_t(at) + size > impl_->size_limit) {
      errno = ENOSPC;
      return -1;
    }
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(impl_->fd, static_cast<const char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool File::Seek(int64_t offset) {
  return IsOpen() && ::lseek(impl_->fd, offset, SEEK_SET) == offset;
}

int64_t File::Tell() const { return IsOpen() ? ::lseek(impl_->fd, 0, SEEK_CUR) : -1; }

bool File::TruncateHere() {
  if (!IsOpen()) return false;
  off_t at = ::lseek(impl_->fd, 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(impl_->fd, at) == 0;
}

int64_t File::Size() const {
  struct stat st;
  if (!IsOpen() || ::fstat(impl_->fd, &st) != 0) return -1;
  return st.st_size;
}

bool File::Flush() { return IsOpen() && ::fsync(impl_->fd) == 0; }

// --- Drives -----------------------------------------------------------------

std::vector<char16_t> LogicalDrives() {
  std::vector<char16_t> out;
  for (const auto& d : sim::CurrentMachine().spec().drives) out.push_back(d.letter);
  std::sort(out.begin(), out.end());
  return out;
}

DriveType DriveTypeOf(char16_t letter) {
  const auto* d = sim::CurrentMachine().FindDrive(letter);
  return d ? d->type : DriveType::NoRootDir;
}

bool DiskFreeSpace(std::u16string_view path, FreeSpace& out) {
  auto full = sim::FullPath(path);
  if (!full) return Fail(kErrorPathNotFound);
  const auto* d = sim::CurrentMachine().FindDrive((*full)[0]);
  if (d == nullptr) return Fail(kErrorPathNotFound);
  if (d->type == DriveType::CdRom || d->type == DriveType::Unknown) return Fail(kErrorNotReady);
  out.free_for_caller = d->free_for_caller;
  out.total = d->total;
  out.total_free = d->total_free;
  return Ok();
}

BusType GetBusType(char16_t letter) {
  const auto* d = sim::CurrentMachine().FindDrive(letter);
  return d ? d->bus : BusType::Unknown;
}

}  // namespace platform

namespace platform {

FileRedirectionOff::FileRedirectionOff() {
  if (!sim::CurrentMachine().IsWow64() || sim::FileRedirectionDisabled()) return;
  sim::SetFileRedirectionDisabled(true);
  active_ = true;
}

FileRedirectionOff::~FileRedirectionOff() {
  if (active_) sim::SetFileRedirectionDisabled(false);
}

}  // namespace platform
