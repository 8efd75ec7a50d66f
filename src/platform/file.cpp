// The parts of the file service that are built on File alone.
#include "platform/file.h"

#include "platform/errors.h"

namespace platform {

int ReadWholeFile(std::u16string_view path, std::string& out, uint64_t max_bytes) {
  out.clear();
  File f;
  if (int e = f.Open(path, File::Access::Read, File::Disposition::OpenExisting)) return e;
  const int64_t size = f.Size();
  if (size < 0) return kErrorInvalidHandle;
  if (static_cast<uint64_t>(size) > max_bytes) return kErrorFileTooLarge;
  out.resize(static_cast<size_t>(size));
  if (size > 0 && f.Read(out.data(), out.size()) != size) {
    out.clear();
    return kErrorHandleEof;
  }
  return 0;
}

int WriteWholeFile(std::u16string_view path, std::string_view data) {
  File f;
  if (int e = f.Open(path, File::Access::Write, File::Disposition::CreateAlways)) return e;
  if (f.Write(data.data(), data.size()) != static_cast<int64_t>(data.size())) return kErrorDiskFull;
  return 0;
}

}  // namespace platform
