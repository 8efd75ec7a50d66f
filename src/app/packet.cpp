#include "app/packet.h"

#include <algorithm>
#include <cstring>

#include "app/crc32.h"
#include "base/pe_image.h"

namespace app {
namespace {

uint32_t ReadU32(std::span<const uint8_t> file, uint64_t at) {
  return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
         static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

// Whether "zzd." stands at `offset`, with all four bytes inside the file.
bool MagicAt(std::span<const uint8_t> file, uint64_t offset) {
  if (offset + kPacketMagic.size() > file.size()) return false;
  return std::memcmp(file.data() + offset, kPacketMagic.data(), kPacketMagic.size()) == 0;
}

// The TimeDateStamp field of the COFF header, when the file has PE headers.
std::optional<uint32_t> HeaderOffset(std::span<const uint8_t> file) {
  cf::pe::Image image;
  if (image.Parse(file) != cf::pe::Error::kNone) return std::nullopt;
  return image.time_date_stamp();
}

std::optional<uint32_t> MarkerOffset(std::span<const uint8_t> file) {
  const uint64_t size = file.size();
  if (size < kPacketMarkerRecordSize) return std::nullopt;
  const uint64_t start = size > kPacketMarkerScanBytes ? size - kPacketMarkerScanBytes : 0;
  // A match counts only when its NUL and offset lie inside the file too. The
  // marker text can also occur where it is not a record (the installer's own
  // copy of it, for one), so a match whose offset does not lead to the magic
  // does not end the search.
  const uint64_t last = size - kPacketMarkerRecordSize;
  const auto* begin = file.data();
  for (uint64_t at = start; at <= last;) {
    const auto* hit = std::search(begin + at, begin + last + kPacketMarker.size(),
                                  kPacketMarker.begin(), kPacketMarker.end());
    if (hit == begin + last + kPacketMarker.size()) break;
    const uint64_t pos = static_cast<uint64_t>(hit - begin);
    const uint32_t offset = ReadU32(file, pos + kPacketMarker.size() + 1);
    if (offset > 0 && MagicAt(file, offset)) return offset;
    at = pos + 1;
  }
  return std::nullopt;
}

}  // namespace

uint32_t PacketCrc32(std::span<const uint8_t> data) { return Crc32(data); }

bool LocatePacket(ImageView& view) {
  view.packet_pos = 0;
  std::optional<uint32_t> offset = HeaderOffset(view.file);
  if (!offset || *offset == 0 || !MagicAt(view.file, *offset)) offset = MarkerOffset(view.file);
  if (!offset) return false;
  view.packet_pos = *offset + static_cast<uint32_t>(kPacketMagic.size());
  return true;
}

std::optional<uint16_t> PacketEntryCount(const ImageView& view) {
  if (view.packet_pos == 0) return std::nullopt;
  const uint64_t at = view.packet_pos;
  if (at + 2 > view.file.size()) return std::nullopt;
  return static_cast<uint16_t>(view.file[at] | view.file[at + 1] << 8);
}

PacketEntry GetPacketEntry(ImageView& view, uint32_t index) {
  const auto fail = [&view] {
    view.packet_missing = true;
    return PacketEntry{};
  };
  const std::optional<uint16_t> count = PacketEntryCount(view);
  if (!count || index >= *count) return fail();
  const uint64_t size = view.file.size();
  uint64_t at = static_cast<uint64_t>(view.packet_pos) + 2;
  for (uint32_t i = 0;; ++i) {
    if (at + 8 > size) return fail();
    const uint32_t length = ReadU32(view.file, at);
    if (at + 8 + length > size) return fail();
    if (i == index) {
      const uint32_t stored = ReadU32(view.file, at + 4);
      const std::span<const uint8_t> data = view.file.subspan(at + 8, length);
      if (PacketCrc32(data) != stored) return fail();
      return PacketEntry{data.data(), length};
    }
    at += 8 + static_cast<uint64_t>(length);
  }
}

}  // namespace app
