// CRC-32 as zip and PNG define it (reflected 0xEDB88320, initial value and
// final xor 0xFFFFFFFF): the packet's check and the telemetry records'. The
// 7-Zip decoder's table code computes it, so the installer carries one CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace app {

uint32_t Crc32(std::span<const uint8_t> data);
inline uint32_t Crc32(std::string_view bytes) {
  return Crc32({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Fills the decoder's CRC tables once (also when two threads ask at once).
void MakeCrcTable();

}  // namespace app
