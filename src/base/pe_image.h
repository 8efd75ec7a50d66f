// Reads the headers and resources of a PE image (.exe, .dll, .sys) held in
// memory. Every offset and size taken from the file is checked against the
// buffer: a damaged or hostile file gives an error, never a read outside it.
// Portable: the simulated machine and the Windows build share it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cf::pe {

enum class Error {
  kNone = 0,
  kNotMz,              // no "MZ" DOS header
  kBadNtHeaderOffset,  // e_lfanew points outside the file
  kNotPe,              // no "PE\0\0" signature
  kTruncated,          // the file ends inside the headers or the section table
  kBadOptionalHeader,  // unknown magic, or too small for its fixed part
  kNoResources,        // no resource directory
  kResourceNotFound,
  kBadResource,  // the resource tree or its data leaves the file
  kNoExports,    // no export table
  kBadExports,   // the export table or one of its names leaves the file
  kBadImports,   // an import table or one of its library names leaves the file
};

inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMachineArm64 = 0xAA64;

inline constexpr uint16_t kMagicPe32 = 0x010B;
inline constexpr uint16_t kMagicPe32Plus = 0x020B;

// Resource type numbers (RT_*).
inline constexpr uint16_t kResourceTypeRcData = 10;
inline constexpr uint16_t kResourceTypeVersion = 16;

struct DataDirectory {
  uint32_t address = 0;  // an RVA, except for the certificate table (a file offset)
  uint32_t size = 0;
};

struct Section {
  std::string name;  // up to 8 bytes, without the padding NULs
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

// A parsed view of the headers. It keeps a view of the bytes given to Parse,
// which must outlive it.
class Image {
 public:
  Error Parse(std::span<const uint8_t> file);

  uint16_t machine() const { return machine_; }
  uint16_t magic() const { return magic_; }
  bool is_pe32_plus() const { return magic_ == kMagicPe32Plus; }
  uint32_t nt_header_offset() const { return nt_offset_; }
  uint32_t time_date_stamp() const { return time_date_stamp_; }
  // File offset of the COFF TimeDateStamp field (NT header + 8).
  uint32_t time_date_stamp_offset() const { return nt_offset_ + 8; }
  uint16_t size_of_optional_header() const { return size_of_optional_header_; }
  const std::vector<Section>& sections() const { return sections_; }

  DataDirectory export_directory() const { return export_; }
  DataDirectory resource_directory() const { return resource_; }
  // The Authenticode table: address is a file offset. Zero when unsigned.
  DataDirectory certificate_table() const { return certificate_; }
  // File offset of the certificate table's entry among the data directories;
  // 0 when the optional header has no room for it.
  uint32_t certificate_entry_offset() const { return certificate_entry_offset_; }

  // File offset of `size` bytes at `rva`, when one section holds all of them
  // in the file (not in its zero-filled tail).
  std::optional<uint32_t> RvaToOffset(uint32_t rva, uint32_t size) const;

  // The names the export table exports by, in table order (exports by
  // ordinal only have none). Each name is read up to its NUL inside the file.
  Error ExportNames(std::vector<std::string>& names) const;

  // The names of the libraries the import table names (those the loader
  // finds before the program runs), in table order; empty without one.
  Error ImportedLibraries(std::vector<std::string>& names) const;

  // The bytes of a resource named by numeric type and name ids. Without a name
  // or a language the first entry of that level is taken. `out` views the file.
  Error FindResource(uint16_t type, std::optional<uint16_t> name, std::optional<uint16_t> language,
                     std::span<const uint8_t>& out) const;
  // The same for a type given by name ("XML", "PNG"), compared without regard
  // to case as the resource compiler stores names in capitals.
  Error FindResource(std::u16string_view type, std::optional<uint16_t> name,
                     std::optional<uint16_t> language, std::span<const uint8_t>& out) const;

 private:
  struct ResourceKey {
    uint16_t id = 0;
    std::optional<std::u16string_view> name;
  };
  static ResourceKey EntryKeyOf(uint16_t id) { return {id, std::nullopt}; }
  static ResourceKey EntryKeyOf(std::u16string_view name) { return {0, name}; }
  Error FindResourceOf(const ResourceKey& type, std::optional<uint16_t> name,
                       std::optional<uint16_t> language, std::span<const uint8_t>& out) const;

  // A NUL-terminated name at `rva`, up to a sane length.
  std::optional<std::string> NameAt(uint32_t rva) const;

  // The file from `rva` to the end of its section's raw data.
  std::optional<std::span<const uint8_t>> ViewAt(uint32_t rva) const;

  std::span<const uint8_t> file_;
  uint32_t nt_offset_ = 0;
  uint16_t machine_ = 0;
  uint16_t magic_ = 0;
  uint32_t time_date_stamp_ = 0;
  uint16_t size_of_optional_header_ = 0;
  std::vector<Section> sections_;
  DataDirectory export_;
  DataDirectory import_;
  DataDirectory resource_;
  DataDirectory certificate_;
  uint32_t certificate_entry_offset_ = 0;
};

// The raw VS_VERSIONINFO block of a PE file: the version resource (type 16)
// with id 1, or the first one when there is no id 1; first language.
Error FindVersionResource(std::span<const uint8_t> file, std::span<const uint8_t>& block);

inline std::span<const uint8_t> AsBytes(std::string_view bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace cf::pe
