// The version resource of executables and drivers: the string table, the
// translation and the fixed version numbers. The raw block comes from the
// platform (platform/version_resource.h); reading it is portable, so Windows
// and the simulated machine share one parser.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cf {

// VS_FIXEDFILEINFO.
struct FixedFileInfo {
  uint32_t signature = 0;  // kFixedFileInfoSignature
  uint32_t struc_version = 0;
  uint32_t file_version_ms = 0;  // major << 16 | minor
  uint32_t file_version_ls = 0;  // build << 16 | revision
  uint32_t product_version_ms = 0;
  uint32_t product_version_ls = 0;
  uint32_t file_flags_mask = 0;
  uint32_t file_flags = 0;
  uint32_t file_os = 0;
  uint32_t file_type = 0;
  uint32_t file_subtype = 0;
  uint32_t file_date_ms = 0;
  uint32_t file_date_ls = 0;
};
inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// Lookups in a raw VS_VERSIONINFO block, as VerQueryValue does them. The path
// is "\" (the fixed information), "\VarFileInfo\Translation" or
// "\StringFileInfo\<lang><cp>\<name>"; keys compare ignoring case. Only the
// first wLength bytes of the block count (GetFileVersionInfo appends more),
// and a damaged block finds nothing rather than reading outside itself.

// The Value member of the node at the path: UTF-16 text for string values,
// raw bytes otherwise; cut to what the node holds.
std::optional<std::span<const uint8_t>> QueryVersionValue(std::span<const uint8_t> block,
                                                          std::u16string_view path);
// A string value, up to its terminating NUL.
std::optional<std::u16string> QueryVersionText(std::span<const uint8_t> block,
                                               std::u16string_view path);
// The fixed information of the root, when it is there and carries its signature.
std::optional<FixedFileInfo> ReadFixedFileInfo(std::span<const uint8_t> block);

class FileVersionInfo;
struct FileVersionInfoReleaser {
  void operator()(FileVersionInfo* info) const;
};
using FileVersionInfoPtr = std::unique_ptr<FileVersionInfo, FileVersionInfoReleaser>;

// The whole version block of one file, with its first translation.
class FileVersionInfo {
 protected:
  virtual ~FileVersionInfo();

 public:
  FileVersionInfo(const FileVersionInfo&) = delete;
  FileVersionInfo& operator=(const FileVersionInfo&) = delete;

  // String-table values; empty text when missing.
  virtual std::u16string GetCompanyName() const;
  virtual std::u16string GetCompanyShortName() const;
  virtual std::u16string GetProductName() const;
  virtual std::u16string GetProductShortName() const;
  virtual std::u16string GetInternalName() const;
  virtual std::u16string GetProductVersion() const;
  virtual std::u16string GetPrivateBuild() const;
  virtual std::u16string GetSpecialBuild() const;
  virtual std::u16string GetComments() const;
  virtual std::u16string GetOriginalFilename() const;
  virtual std::u16string GetFileDescription() const;
  virtual std::u16string GetFileVersion() const;
  virtual std::u16string GetLegalCopyright() const;
  virtual std::u16string GetLegalTrademarks() const;
  virtual std::u16string GetLastChange() const;
  // True when "Official Build" is exactly "1".
  virtual bool IsOfficialBuild() const;
  // Tries the string table of (file language, file code page), (user's UI
  // language, file code page), (file language, 1252), (UI language, 1252).
  virtual bool GetStringValue(std::u16string_view name, std::u16string& out) const;
  virtual std::u16string QueryString(std::u16string_view name) const;
  // Null when the block has no fixed information.
  virtual const FixedFileInfo* GetFixedInfo() const;
  // Destroys the object; FileVersionInfoPtr calls it.
  virtual void Release();

  // The first entry of the translation table.
  uint16_t language() const { return language_; }
  uint16_t code_page() const { return code_page_; }

 private:
  friend FileVersionInfoPtr CreateFileVersionInfo(std::u16string_view path);
  FileVersionInfo(std::vector<uint8_t> block, uint16_t language, uint16_t code_page,
                  std::optional<FixedFileInfo> fixed);

  std::vector<uint8_t> block_;
  uint16_t language_ = 0;
  uint16_t code_page_ = 0;
  std::optional<FixedFileInfo> fixed_;
};

// Null when the file has no version resource, it cannot be read, or it has no
// translation table.
FileVersionInfoPtr CreateFileVersionInfo(std::u16string_view path);

// The file version of the fixed information: high is major and minor, low is
// build and revision. False without a version resource or a fixed block.
bool ReadFileVersionNumbers(std::u16string_view path, uint32_t& high, uint32_t& low);

}  // namespace cf
