// The collector's tables as data: every field of every block, in the order the
// writers append them. A block carries no length of its own, so readers of
// records (the decoder tool and the collector) walk a block by its layout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace telemetry {

inline constexpr uint16_t kTableProcessInfo = 3769;
inline constexpr uint16_t kTableDumpInfo = 3806;
inline constexpr uint16_t kTableUpdateInfo = 4033;
inline constexpr uint16_t kTableCheck = 4680;
inline constexpr uint16_t kTableUiInfo = 5010;
inline constexpr uint16_t kTablePair = 5847;
inline constexpr uint16_t kTableText = 7213;
inline constexpr uint16_t kTableStage = 7988;
inline constexpr uint16_t kTableOcpcInfo = 8179;
inline constexpr uint16_t kTableDetail = 8418;

enum class FieldEncoding : uint8_t {
  Bit,    // one bit in the bit bytes in front of the fields
  Byte,   // 1 byte
  Word,   // 2 bytes, little-endian
  Dword,  // 4 bytes
  Qword,  // 8 bytes
  Guid,   // the word 16, then 16 bytes
  Ansi,   // length word, masked bytes in the sender's code page
  Utf8,   // length word, masked UTF-8 bytes
};

std::string_view EncodingName(FieldEncoding encoding);

struct FieldLayout {
  std::string_view name;
  FieldEncoding encoding;
};

struct TableLayout {
  uint16_t id;
  std::string_view name;
  std::span<const FieldLayout> fields;  // bits in AddBit order, the others in write order

  // How many Bit fields the table has, and so how many bit bytes lead its fields.
  size_t BitCount() const;
  size_t BitBytes() const { return (BitCount() + 7) / 8; }
};

// Every table that the installer writes, the public block first.
std::span<const TableLayout> AllTableLayouts();
// The layout of a table, or null for a table this build does not know.
const TableLayout* FindTableLayout(uint16_t id);

}  // namespace telemetry
