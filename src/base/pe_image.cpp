#include "base/pe_image.h"

#include <algorithm>
#include <variant>

#include "base/text.h"

namespace cf::pe {
namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kLfanewOffset = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
// Fixed part of the optional header before the data directories, and where
// NumberOfRvaAndSizes sits in it.
constexpr size_t kOptionalFixedPe32 = 96;
constexpr size_t kOptionalFixedPe32Plus = 112;
constexpr size_t kDataDirectoryEntrySize = 8;
constexpr uint32_t kExportIndex = 0;
constexpr uint32_t kImportIndex = 1;
constexpr uint32_t kResourceIndex = 2;
constexpr uint32_t kCertificateIndex = 4;

constexpr size_t kExportDirectorySize = 40;
// An import descriptor, its library's name at offset 12; the table ends with
// an all-zero entry.
constexpr size_t kImportDescriptorSize = 20;
// More libraries than any real image imports: a table that goes on is bad.
constexpr size_t kImportLibrariesMax = 4096;
// Names longer than this are not looked for (no linker writes them).
constexpr size_t kNameMax = 4096;

constexpr size_t kResourceDirectorySize = 16;
constexpr size_t kResourceEntrySize = 8;
constexpr size_t kResourceDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;

// True when [offset, offset + size) lies inside the buffer. 64-bit arithmetic
// so that no sum of two 32-bit file values can wrap.
bool Fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t size) {
  return offset <= bytes.size() && size <= bytes.size() - offset;
}

// Callers check Fits first.
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// What one level of the resource tree is searched for: any entry (the first),
// a numeric id, or a name.
using EntryKey = std::variant<std::monostate, uint16_t, std::u16string_view>;

// A named entry's name (a length-prefixed UTF-16 string in the tree) equals
// `wanted` without regard to case, as the resource functions compare names.
bool NameMatches(std::span<const uint8_t> tree, uint32_t offset, std::u16string_view wanted) {
  if (!Fits(tree, offset, 2)) return false;
  const uint16_t length = U16(tree, offset);
  if (length != wanted.size() || !Fits(tree, offset + 2ull, 2ull * length)) return false;
  for (uint16_t i = 0; i < length; ++i) {
    const char16_t c = U16(tree, offset + 2 + 2 * i);
    if (cf::text::ToLower(c) != cf::text::ToLower(wanted[i])) return false;
  }
  return true;
}

// One level of the resource tree: the OffsetToData of the entry with the given
// key, or of the first entry when the key is empty.
Error FindEntry(std::span<const uint8_t> tree, uint32_t directory, const EntryKey& key,
                uint32_t& target) {
  if (!Fits(tree, directory, kResourceDirectorySize)) return Error::kBadResource;
  const uint64_t count =
      static_cast<uint64_t>(U16(tree, directory + 12)) + U16(tree, directory + 14);
  const uint64_t first = static_cast<uint64_t>(directory) + kResourceDirectorySize;
  if (!Fits(tree, first, count * kResourceEntrySize)) return Error::kBadResource;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t entry = static_cast<size_t>(first + i * kResourceEntrySize);
    const uint32_t name = U32(tree, entry);
    // Named entries (high bit set) never match a numeric id, nor ids a name.
    const bool match = std::holds_alternative<std::monostate>(key) ||
                       (std::holds_alternative<uint16_t>(key) && name == std::get<uint16_t>(key)) ||
                       (std::holds_alternative<std::u16string_view>(key) && (name & kHighBit) &&
                        NameMatches(tree, name & ~kHighBit, std::get<std::u16string_view>(key)));
    if (match) {
      target = U32(tree, entry + 4);
      return Error::kNone;
    }
  }
  return Error::kResourceNotFound;
}

}  // namespace

Error Image::Parse(std::span<const uint8_t> file) {
  *this = Image();
  file_ = file;
  if (!Fits(file, 0, 2) || file[0] != 'M' || file[1] != 'Z') return Error::kNotMz;
  if (!Fits(file, 0, kDosHeaderSize)) return Error::kTruncated;

  const uint32_t nt = U32(file, kLfanewOffset);
  if (!Fits(file, nt, 4)) return Error::kBadNtHeaderOffset;
  if (file[nt] != 'P' || file[nt + 1] != 'E' || file[nt + 2] != 0 || file[nt + 3] != 0) {
    return Error::kNotPe;
  }
  const uint64_t coff = static_cast<uint64_t>(nt) + 4;
  if (!Fits(file, coff, kCoffHeaderSize)) return Error::kTruncated;
  nt_offset_ = nt;
  machine_ = U16(file, coff);
  const uint16_t section_count = U16(file, coff + 2);
  time_date_stamp_ = U32(file, coff + 4);
  size_of_optional_header_ = U16(file, coff + 16);

  const uint64_t optional = coff + kCoffHeaderSize;
  if (!Fits(file, optional, size_of_optional_header_)) return Error::kTruncated;
  if (size_of_optional_header_ < 2) return Error::kBadOptionalHeader;
  magic_ = U16(file, optional);
  size_t fixed = 0;
  if (magic_ == kMagicPe32) {
    fixed = kOptionalFixedPe32;
  } else if (magic_ == kMagicPe32Plus) {
    fixed = kOptionalFixedPe32Plus;
  } else {
    return Error::kBadOptionalHeader;
  }
  if (size_of_optional_header_ < fixed) return Error::kBadOptionalHeader;
  // NumberOfRvaAndSizes may claim more entries than the header holds; only
  // those inside SizeOfOptionalHeader count.
  uint64_t directory_count = U32(file, optional + fixed - 4);
  directory_count = std::min<uint64_t>(
      directory_count, (size_of_optional_header_ - fixed) / kDataDirectoryEntrySize);
  const uint64_t directories = optional + fixed;
  auto directory_at = [&](uint32_t index) {
    const size_t at = static_cast<size_t>(directories + index * kDataDirectoryEntrySize);
    return DataDirectory{U32(file, at), U32(file, at + 4)};
  };
  if (directory_count > kExportIndex) export_ = directory_at(kExportIndex);
  if (directory_count > kImportIndex) import_ = directory_at(kImportIndex);
  if (directory_count > kResourceIndex) resource_ = directory_at(kResourceIndex);
  if (directory_count > kCertificateIndex) {
    certificate_ = directory_at(kCertificateIndex);
    certificate_entry_offset_ =
        static_cast<uint32_t>(directories + kCertificateIndex * kDataDirectoryEntrySize);
  }

  const uint64_t table = optional + size_of_optional_header_;
  if (!Fits(file, table, static_cast<uint64_t>(section_count) * kSectionHeaderSize)) {
    return Error::kTruncated;
  }
  sections_.reserve(section_count);
  for (uint16_t i = 0; i < section_count; ++i) {
    const size_t at = static_cast<size_t>(table + i * kSectionHeaderSize);
    Section s;
    for (size_t k = 0; k < 8 && file[at + k] != 0; ++k)
      s.name.push_back(static_cast<char>(file[at + k]));
    s.virtual_size = U32(file, at + 8);
    s.virtual_address = U32(file, at + 12);
    s.raw_size = U32(file, at + 16);
    s.raw_offset = U32(file, at + 20);
    sections_.push_back(std::move(s));
  }
  return Error::kNone;
}

std::optional<std::span<const uint8_t>> Image::ViewAt(uint32_t rva) const {
  for (const Section& s : sections_) {
    // Old linkers leave VirtualSize at 0; the raw size is the extent then.
    const uint64_t extent = s.virtual_size ? s.virtual_size : s.raw_size;
    if (rva < s.virtual_address || rva - s.virtual_address >= extent) continue;
    const uint64_t delta = rva - s.virtual_address;
    if (delta >= s.raw_size) return std::nullopt;  // in the zero-filled tail
    const uint64_t offset = s.raw_offset + delta;
    if (offset > file_.size()) return std::nullopt;
    const uint64_t length = std::min<uint64_t>(s.raw_size - delta, file_.size() - offset);
    return file_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
  }
  return std::nullopt;
}

std::optional<uint32_t> Image::RvaToOffset(uint32_t rva, uint32_t size) const {
  const auto view = ViewAt(rva);
  if (!view || view->size() < size) return std::nullopt;
  return static_cast<uint32_t>(view->data() - file_.data());
}

Error Image::ExportNames(std::vector<std::string>& names) const {
  names.clear();
  if (export_.address == 0) return Error::kNoExports;
  const auto directory = ViewAt(export_.address);
  if (!directory || !Fits(*directory, 0, kExportDirectorySize)) return Error::kBadExports;
  const uint32_t count = U32(*directory, 24);       // NumberOfNames
  const uint32_t name_table = U32(*directory, 32);  // AddressOfNames
  if (count == 0) return Error::kNone;
  const auto table = ViewAt(name_table);
  if (!table || !Fits(*table, 0, static_cast<uint64_t>(count) * 4)) return Error::kBadExports;
  std::vector<std::string> found;
  for (uint32_t i = 0; i < count; ++i) {
    auto name = NameAt(U32(*table, 4ull * i));
    if (!name) return Error::kBadExports;
    found.push_back(std::move(*name));
  }
  names = std::move(found);
  return Error::kNone;
}

std::optional<std::string> Image::NameAt(uint32_t rva) const {
  const auto text = ViewAt(rva);
  if (!text) return std::nullopt;
  const size_t limit = std::min(text->size(), kNameMax);
  size_t length = 0;
  while (length < limit && (*text)[length] != 0) ++length;
  if (length == limit) return std::nullopt;  // no NUL where a name can end
  return std::string(reinterpret_cast<const char*>(text->data()), length);
}

Error Image::ImportedLibraries(std::vector<std::string>& names) const {
  names.clear();
  if (import_.address == 0) return Error::kNone;
  const auto table = ViewAt(import_.address);
  if (!table) return Error::kBadImports;
  std::vector<std::string> found;
  for (size_t at = 0;; at += kImportDescriptorSize) {
    if (found.size() > kImportLibrariesMax || !Fits(*table, at, kImportDescriptorSize))
      return Error::kBadImports;
    const auto entry = table->subspan(at, kImportDescriptorSize);
    if (std::all_of(entry.begin(), entry.end(), [](uint8_t b) { return b == 0; })) break;
    auto name = NameAt(U32(entry, 12));
    if (!name) return Error::kBadImports;
    found.push_back(std::move(*name));
  }
  names = std::move(found);
  return Error::kNone;
}

Error Image::FindResource(uint16_t type, std::optional<uint16_t> name,
                          std::optional<uint16_t> language, std::span<const uint8_t>& out) const {
  return FindResourceOf(EntryKeyOf(type), name, language, out);
}

Error Image::FindResource(std::u16string_view type, std::optional<uint16_t> name,
                          std::optional<uint16_t> language, std::span<const uint8_t>& out) const {
  return FindResourceOf(EntryKeyOf(type), name, language, out);
}

Error Image::FindResourceOf(const ResourceKey& type, std::optional<uint16_t> name,
                            std::optional<uint16_t> language, std::span<const uint8_t>& out) const {
  out = {};
  if (resource_.address == 0) return Error::kNoResources;
  const auto tree = ViewAt(resource_.address);
  if (!tree) return Error::kBadResource;

  // The tree has exactly three levels (type, name, language), so a directory
  // that points back at itself or an ancestor ends at the level check below
  // instead of looping.
  const EntryKey ids[] = {
      type.name ? EntryKey(*type.name) : EntryKey(type.id),
      name ? EntryKey(*name) : EntryKey(),
      language ? EntryKey(*language) : EntryKey(),
  };
  uint32_t at = 0;
  for (int level = 0; level < 3; ++level) {
    uint32_t target = 0;
    if (const Error e = FindEntry(*tree, at, ids[level], target); e != Error::kNone) return e;
    const bool is_directory = (target & kHighBit) != 0;
    if (is_directory != (level < 2)) return Error::kBadResource;
    at = target & ~kHighBit;
  }

  if (!Fits(*tree, at, kResourceDataEntrySize)) return Error::kBadResource;
  const uint32_t data_rva = U32(*tree, at);
  const uint32_t data_size = U32(*tree, at + 4);
  const auto offset = RvaToOffset(data_rva, data_size);
  if (!offset) return Error::kBadResource;
  out = file_.subspan(*offset, data_size);
  return Error::kNone;
}

Error FindVersionResource(std::span<const uint8_t> file, std::span<const uint8_t>& block) {
  block = {};
  Image image;
  if (const Error e = image.Parse(file); e != Error::kNone) return e;
  constexpr uint16_t kVersionInfoId = 1;
  Error e = image.FindResource(kResourceTypeVersion, kVersionInfoId, std::nullopt, block);
  if (e == Error::kResourceNotFound) {
    e = image.FindResource(kResourceTypeVersion, std::nullopt, std::nullopt, block);
  }
  return e;
}

}  // namespace cf::pe
