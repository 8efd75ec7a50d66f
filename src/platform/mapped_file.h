// A whole file mapped read-only into memory (CreateFileMapping/MapViewOfFile
// on Windows, mmap of the host file in the simulated machine). The installer
// maps its own executable this way to find the install-resources packet.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

class MappedFile {
 public:
  // Which step of Open failed, for the caller's log line.
  enum class Stage { kNone, kOpen, kCreateMapping, kMapView };

  MappedFile();
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens the file for reading (others may read and write it too) and maps all
  // of it. Returns 0 or a Win32 error; failed_stage() names the step. Files of
  // 4 GiB or more fail with kErrorFileTooLarge (offsets are 32-bit), empty
  // files at the mapping step (Windows cannot map an empty file either).
  int Open(std::u16string_view path);
  void Close();

  bool IsOpen() const { return !bytes_.empty(); }
  Stage failed_stage() const { return failed_stage_; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::span<const uint8_t> bytes_;
  Stage failed_stage_ = Stage::kNone;
};

}  // namespace platform
