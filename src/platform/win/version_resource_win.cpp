// Version resources on Windows: GetFileVersionInfo gives the block, which the
// portable parser in common/file_version_info reads.
#include "platform/win/win32.h"

#include "platform/version_resource.h"

namespace platform {

bool ReadVersionResource(std::u16string_view path, std::vector<uint8_t>& block) {
  block.clear();
  const std::wstring wide = win::W(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return false;
  block.resize(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) {
    block.clear();
    return false;
  }
  return true;
}

}  // namespace platform
