// Resources of the running executable on Windows.
#include "platform/win/win32.h"

#include "platform/module_resource.h"

namespace platform {

bool ReadOwnResource(uint32_t id, std::u16string_view type, std::string& bytes) {
  // Every failing path leaves bytes empty.
  bytes.clear();
  // MAKEINTRESOURCEW holds only a 16-bit id; a larger one would be truncated to another resource.
  if (id > 0xFFFF) return false;
  const std::wstring t = win::W(type);
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), t.c_str());
  if (found == nullptr) return false;
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const DWORD size = ::SizeofResource(nullptr, found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return false;
  // Copied, so the caller's bytes never point into the module image.
  bytes.assign(static_cast<const char*>(data), size);
  return true;
}

}  // namespace platform
