// The install-resources packet that the packer writes into a copy of the
// installer: "zzd.", a 16-bit entry count, then entries of a 32-bit size, the
// CRC-32 of the data and the data (little-endian). Its file offset sits in the
// COFF TimeDateStamp field, or after a marker text near the end of the file.
//
// Everything here reads a view of the whole file and checks every offset and
// length taken from it against the view: a damaged or hostile file finds no
// packet, it never makes us read outside the view.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace app {

inline constexpr std::string_view kPacketMagic = "zzd.";
// The fallback: this text, a NUL, then the packet offset (32-bit).
inline constexpr std::string_view kPacketMarker = "{9B8A9862-3FE6-452e-A096-31E845BF839B}";
inline constexpr uint32_t kPacketMarkerRecordSize = 38 + 1 + 4;
// Only this many bytes at the end of the file are searched for the marker.
inline constexpr uint32_t kPacketMarkerScanBytes = 102400;

// The own executable as the packet code sees it.
struct ImageView {
  std::span<const uint8_t> file;
  // File offset just after the magic; 0 until LocatePacket succeeds.
  uint32_t packet_pos = 0;
  // Set when the entry lookup failed (no packet, damaged packet, bad CRC).
  bool packet_missing = false;
};

// Finds the packet through the header offset, else through the marker, and
// sets view.packet_pos. False when neither leads to the magic.
bool LocatePacket(ImageView& view);

// Number of entries of a located packet; nullopt when the count itself lies
// outside the file or the packet was not located.
std::optional<uint16_t> PacketEntryCount(const ImageView& view);

struct PacketEntry {
  const uint8_t* data = nullptr;  // null on failure
  uint32_t size = 0;
};

// Entry `index` of a located packet after checking that every entry up to it
// lies inside the file and that the wanted one's CRC-32 matches. On failure
// the data pointer is null and view.packet_missing is set.
PacketEntry GetPacketEntry(ImageView& view, uint32_t index);

// zlib's CRC-32 of a byte range, started from 0.
uint32_t PacketCrc32(std::span<const uint8_t> data);

}  // namespace app
