// Read-only mapping on Windows: CreateFileMapping and MapViewOfFile.
#include "platform/win/win32.h"

#include "platform/errors.h"
#include "platform/mapped_file.h"

namespace platform {

// Only the mapping handle and view base are kept; the file handle opened in Open is closed when it
// returns, while the mapping keeps the file's contents reachable.
struct MappedFile::Impl {
  win::ScopedHandle mapping{nullptr};
  const void* base = nullptr;
};

MappedFile::MappedFile() : impl_(std::make_unique<Impl>()) {}
MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
  // Unmaps before closing the mapping, and resets every member, so a second Close, or the one in
  // the destructor, does nothing.
  if (impl_->base) ::UnmapViewOfFile(impl_->base);
  impl_->base = nullptr;
  impl_->mapping.Reset();
  bytes_ = {};
}

int MappedFile::Open(std::u16string_view path) {
  Close();
  // failed_stage_ moves forward with each step, so an early return reports the step that failed.
  failed_stage_ = Stage::kOpen;
  win::ScopedHandle file(::CreateFileW(win::W(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return static_cast<int>(::GetLastError());
  failed_stage_ = Stage::kCreateMapping;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) return static_cast<int>(::GetLastError());
  // Only LowPart is passed on, so sizes above 4 GiB are refused; an empty file cannot be mapped at
  // all.
  if (size.QuadPart > static_cast<LONGLONG>(UINT32_MAX)) return kErrorFileTooLarge;
  if (size.QuadPart == 0) return kErrorFileInvalid;
  win::ScopedHandle mapping(
      ::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, size.LowPart, nullptr));
  if (!mapping.valid()) return static_cast<int>(::GetLastError());
  failed_stage_ = Stage::kMapView;
  const void* base = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size.LowPart);
  if (base == nullptr) return static_cast<int>(::GetLastError());
  // Members are filled only after every step succeeded; a failure leaves the object as Close left
  // it.
  impl_->mapping = std::move(mapping);
  impl_->base = base;
  bytes_ = {static_cast<const uint8_t*>(base), size.LowPart};
  failed_stage_ = Stage::kNone;
  return 0;
}

}  // namespace platform
