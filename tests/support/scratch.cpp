#include "support/scratch.h"

#include <fstream>
#include <iterator>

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

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
