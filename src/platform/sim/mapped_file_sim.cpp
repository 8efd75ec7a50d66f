// Read-only mapping on the simulated machine: mmap of the host file behind the
// Windows path.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/mapped_file.h"
#include "platform/sim/machine.h"

namespace platform {

// The region handed to munmap by Close.
struct MappedFile::Impl {
  void* base = nullptr;
  size_t length = 0;
};

MappedFile::MappedFile() : impl_(std::make_unique<Impl>()) {}
MappedFile::~MappedFile() { Close(); }

// Can be called repeatedly; Open calls it first, so opening again releases the previous mapping.
void MappedFile::Close() {
  if (impl_->base) ::munmap(impl_->base, impl_->length);
  impl_->base = nullptr;
  impl_->length = 0;
  bytes_ = {};
}

// Returns 0 or a Win32 error. failed_stage_ records the stage that was reached, moves on as each
// check passes, and is kNone only on success.
int MappedFile::Open(std::u16string_view path) {
  Close();
  failed_stage_ = Stage::kOpen;
  int error = 0;
  const auto host = sim::MapPath(path, &error);
  // Passes on MapPath's code, or path not found when none was given.
  if (!host) return error ? error : kErrorPathNotFound;
  const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return kErrorAccessDenied;
    // ENOTDIR means a component is not a folder, so it maps to path not found; any other failure
    // maps to file not found.
    return errno == ENOTDIR ? kErrorPathNotFound : kErrorFileNotFound;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  failed_stage_ = Stage::kCreateMapping;
  // Sizes above UINT32_MAX are rejected, and empty files fail too, because a zero-length mapping
  // cannot be made.
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    ::close(fd);
    return kErrorFileTooLarge;
  }
  if (st.st_size == 0) {
    ::close(fd);
    return kErrorFileInvalid;
  }
  failed_stage_ = Stage::kMapView;
  const size_t length = static_cast<size_t>(st.st_size);
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) return kErrorNotEnoughMemory;
  impl_->base = base;
  impl_->length = length;
  // bytes_ points into the mapping and holds valid data only until Close.
  bytes_ = {static_cast<const uint8_t*>(base), length};
  failed_stage_ = Stage::kNone;
  return 0;
}

}  // namespace platform
