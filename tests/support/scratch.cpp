#include "support/scratch.h"

#include "platform/file.h"
#include "platform/registry.h"

namespace testsupport {

std::u16string Scratch::Path(std::u16string_view name) const {
  return dir_ + u"\\" + std::u16string(name);
}

std::u16string Scratch::WriteFile(std::u16string_view name, std::string_view bytes) const {
  std::u16string path = Path(name);
  platform::WriteWholeFile(path, bytes);
  return path;
}

}  // namespace testsupport
