// Expected bytes of telemetry records, spelled out in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// String field bytes as a record carries them: each XORed with 0x88.
inline std::string Masked(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ 0x88));
  return out;
}

inline std::string Le32(uint32_t v) {
  return Bytes({int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), int(v >> 24)});
}

}  // namespace testsupport
