#include "app/crc32.h"

#include <7zCrc.h>

namespace app {

void MakeCrcTable() {
  static const bool made = (CrcGenerateTable(), true);
  (void)made;
}

uint32_t Crc32(std::span<const uint8_t> data) {
  MakeCrcTable();
  return CrcCalc(data.data(), data.size());
}

}  // namespace app
