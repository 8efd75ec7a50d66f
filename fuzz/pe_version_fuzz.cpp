// Feeds arbitrary input to the PE reader as a whole file and to the version
// block parser as a raw block, and checks that whatever they return lies
// inside the input.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/pe_image.h"
#include "common/file_version_info.h"
#include "fuzz_require.h"

namespace {

using fuzzsupport::Require;

void RequireInside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  Require(part.empty() || (part.data() >= whole.data() &&
                           part.data() + part.size() <= whole.data() + whole.size()));
}

void QueryBlock(std::span<const uint8_t> block) {
  cf::ReadFixedFileInfo(block);
  if (auto translation = cf::QueryVersionValue(block, u"\\VarFileInfo\\Translation")) {
    RequireInside(*translation, block);
  }
  for (std::u16string_view path :
       {u"\\StringFileInfo\\080404b0\\CompanyName", u"\\StringFileInfo\\040904e4\\FileVersion"}) {
    cf::QueryVersionText(block, path);
    if (auto value = cf::QueryVersionValue(block, path)) RequireInside(*value, block);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);

  cf::pe::Image image;
  if (image.Parse(input) == cf::pe::Error::kNone) {
    std::span<const uint8_t> found;
    if (image.FindResource(cf::pe::kResourceTypeRcData, std::nullopt, std::nullopt, found) ==
        cf::pe::Error::kNone) {
      RequireInside(found, input);
    }
    for (const auto& section : image.sections()) {
      if (auto offset = image.RvaToOffset(section.virtual_address, section.raw_size)) {
        Require(*offset <= size && section.raw_size <= size - *offset);
      }
    }
  }
  std::span<const uint8_t> block;
  if (cf::pe::FindVersionResource(input, block) == cf::pe::Error::kNone) {
    RequireInside(block, input);
    QueryBlock(block);
  }

  QueryBlock(input);
  return 0;
}
