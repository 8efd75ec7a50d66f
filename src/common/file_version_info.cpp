#include "common/file_version_info.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "base/text.h"
#include "platform/system_info.h"
#include "platform/version_resource.h"

namespace cf {
namespace {

// Every node of the block: WORD wLength, WORD wValueLength, WORD wType, the
// NUL-terminated UTF-16 key, padding to 32 bits, the value, padding, children.
constexpr size_t kNodeHeaderSize = 6;
constexpr uint16_t kTypeText = 1;
constexpr size_t kFixedFileInfoSize = 13 * 4;
constexpr uint16_t kWesternCodePage = 1252;

uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

// Offsets are from the start of the block, which is where alignment counts.
size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

struct Node {
  size_t end = 0;  // one past the node's last byte
  std::u16string key;
  bool is_text = false;
  size_t value_begin = 0;
  size_t value_end = 0;
  size_t children_begin = 0;
};

// Reads the node at `at`, which must lie within [at, limit).
bool ReadNode(std::span<const uint8_t> block, size_t at, size_t limit, Node& node) {
  if (at > limit || limit - at < kNodeHeaderSize) return false;
  const size_t length = U16(block, at);
  if (length < kNodeHeaderSize || length > limit - at) return false;
  node.end = at + length;
  const size_t value_length = U16(block, at + 2);
  node.is_text = U16(block, at + 4) == kTypeText;

  node.key.clear();
  size_t p = at + kNodeHeaderSize;
  for (;;) {
    if (node.end - p < 2) return false;  // key without its NUL
    const char16_t c = U16(block, p);
    p += 2;
    if (c == 0) break;
    node.key.push_back(c);
  }
  // A value or padding that runs past the node is cut at the node's end.
  node.value_begin = std::min(Align4(p), node.end);
  const size_t value_bytes = node.is_text ? value_length * 2 : value_length;
  node.value_end = node.value_begin + std::min(value_bytes, node.end - node.value_begin);
  node.children_begin = std::min(Align4(node.value_end), node.end);
  return true;
}

bool FindChild(std::span<const uint8_t> block, const Node& parent, std::u16string_view key,
               Node& child) {
  size_t at = parent.children_begin;
  while (at < parent.end) {
    if (!ReadNode(block, at, parent.end, child)) return false;
    if (text::EqualsIgnoreCase(child.key, key)) return true;
    at = Align4(child.end);  // wLength is at least the header: always moves on
  }
  return false;
}

bool FindNode(std::span<const uint8_t> block, std::u16string_view path, Node& node) {
  if (!ReadNode(block, 0, block.size(), node)) return false;
  while (!path.empty()) {
    const size_t slash = path.find(u'\\');
    const std::u16string_view key = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    if (key.empty()) continue;  // leading, trailing or doubled backslashes
    Node child;
    if (!FindChild(block, node, key, child)) return false;
    node = std::move(child);
  }
  return true;
}

std::u16string StringTablePath(uint16_t language, uint16_t code_page, std::u16string_view name) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%04x%04x", language, code_page);
  std::u16string path = u"\\StringFileInfo\\" + text::FromAscii(hex) + u"\\";
  path += name;
  return path;
}

}  // namespace

std::optional<std::span<const uint8_t>> QueryVersionValue(std::span<const uint8_t> block,
                                                          std::u16string_view path) {
  Node node;
  if (!FindNode(block, path, node)) return std::nullopt;
  return block.subspan(node.value_begin, node.value_end - node.value_begin);
}

std::optional<std::u16string> QueryVersionText(std::span<const uint8_t> block,
                                               std::u16string_view path) {
  Node node;
  if (!FindNode(block, path, node)) return std::nullopt;
  // Read up to the NUL, as a caller of VerQueryValue would; producers that
  // give wValueLength in bytes rather than characters still read whole.
  std::u16string out;
  for (size_t p = node.value_begin; node.end - p >= 2; p += 2) {
    const char16_t c = U16(block, p);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::optional<FixedFileInfo> ReadFixedFileInfo(std::span<const uint8_t> block) {
  const auto value = QueryVersionValue(block, u"\\");
  if (!value || value->size() < kFixedFileInfoSize) return std::nullopt;
  FixedFileInfo f;
  uint32_t* const fields[] = {&f.signature,       &f.struc_version,      &f.file_version_ms,
                              &f.file_version_ls, &f.product_version_ms, &f.product_version_ls,
                              &f.file_flags_mask, &f.file_flags,         &f.file_os,
                              &f.file_type,       &f.file_subtype,       &f.file_date_ms,
                              &f.file_date_ls};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = U32(*value, i * 4);
  if (f.signature != kFixedFileInfoSignature) return std::nullopt;
  return f;
}

void FileVersionInfoReleaser::operator()(FileVersionInfo* info) const {
  if (info) info->Release();
}

FileVersionInfo::FileVersionInfo(std::vector<uint8_t> block, uint16_t language, uint16_t code_page,
                                 std::optional<FixedFileInfo> fixed)
    : block_(std::move(block)), language_(language), code_page_(code_page), fixed_(fixed) {}

FileVersionInfo::~FileVersionInfo() = default;

std::u16string FileVersionInfo::GetCompanyName() const { return QueryString(u"CompanyName"); }
std::u16string FileVersionInfo::GetCompanyShortName() const {
  return QueryString(u"CompanyShortName");
}
std::u16string FileVersionInfo::GetProductName() const { return QueryString(u"ProductName"); }
std::u16string FileVersionInfo::GetProductShortName() const {
  return QueryString(u"ProductShortName");
}
std::u16string FileVersionInfo::GetInternalName() const { return QueryString(u"InternalName"); }
std::u16string FileVersionInfo::GetProductVersion() const { return QueryString(u"ProductVersion"); }
std::u16string FileVersionInfo::GetPrivateBuild() const { return QueryString(u"PrivateBuild"); }
std::u16string FileVersionInfo::GetSpecialBuild() const { return QueryString(u"SpecialBuild"); }
std::u16string FileVersionInfo::GetComments() const { return QueryString(u"Comments"); }
std::u16string FileVersionInfo::GetOriginalFilename() const {
  return QueryString(u"OriginalFilename");
}
std::u16string FileVersionInfo::GetFileDescription() const {
  return QueryString(u"FileDescription");
}
std::u16string FileVersionInfo::GetFileVersion() const { return QueryString(u"FileVersion"); }
std::u16string FileVersionInfo::GetLegalCopyright() const { return QueryString(u"LegalCopyright"); }
std::u16string FileVersionInfo::GetLegalTrademarks() const {
  return QueryString(u"LegalTrademarks");
}
std::u16string FileVersionInfo::GetLastChange() const { return QueryString(u"LastChange"); }

bool FileVersionInfo::IsOfficialBuild() const { return QueryString(u"Official Build") == u"1"; }

bool FileVersionInfo::GetStringValue(std::u16string_view name, std::u16string& out) const {
  const uint16_t ui_language = platform::UserDefaultUILanguage();
  const std::pair<uint16_t, uint16_t> tables[] = {
      {language_, code_page_},
      {ui_language, code_page_},
      {language_, kWesternCodePage},
      {ui_language, kWesternCodePage},
  };
  for (const auto& [language, code_page] : tables) {
    if (auto value = QueryVersionText(block_, StringTablePath(language, code_page, name))) {
      out = std::move(*value);
      return true;
    }
  }
  return false;
}

std::u16string FileVersionInfo::QueryString(std::u16string_view name) const {
  std::u16string value;
  GetStringValue(name, value);
  return value;
}

const FixedFileInfo* FileVersionInfo::GetFixedInfo() const { return fixed_ ? &*fixed_ : nullptr; }

void FileVersionInfo::Release() { delete this; }

FileVersionInfoPtr CreateFileVersionInfo(std::u16string_view path) {
  std::vector<uint8_t> block;
  if (!platform::ReadVersionResource(path, block)) return nullptr;
  const auto translation = QueryVersionValue(block, u"\\VarFileInfo\\Translation");
  if (!translation || translation->size() < 4) return nullptr;
  const uint16_t language = U16(*translation, 0);
  const uint16_t code_page = U16(*translation, 2);
  auto fixed = ReadFixedFileInfo(block);
  return FileVersionInfoPtr(new FileVersionInfo(std::move(block), language, code_page, fixed));
}

bool ReadFileVersionNumbers(std::u16string_view path, uint32_t& high, uint32_t& low) {
  std::vector<uint8_t> block;
  if (!platform::ReadVersionResource(path, block)) return false;
  const auto fixed = ReadFixedFileInfo(block);
  if (!fixed) return false;
  high = fixed->file_version_ms;
  low = fixed->file_version_ls;
  return true;
}

}  // namespace cf
