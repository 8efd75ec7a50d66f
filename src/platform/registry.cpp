// The parts of the registry service that do not depend on the platform.
#include "platform/registry.h"

#include "platform/errors.h"

namespace platform {

RegValue RegValue::Sz(std::u16string_view s) {
  RegValue v;
  v.type = RegType::Sz;
  v.text = s;
  return v;
}

RegValue RegValue::ExpandSz(std::u16string_view s) {
  RegValue v;
  v.type = RegType::ExpandSz;
  v.text = s;
  return v;
}

RegValue RegValue::MultiSz(std::vector<std::u16string> list) {
  RegValue v;
  v.type = RegType::MultiSz;
  v.strings = std::move(list);
  return v;
}

RegValue RegValue::Dword(uint32_t n) {
  RegValue v;
  v.type = RegType::Dword;
  v.number = n;
  return v;
}

RegValue RegValue::Qword(uint64_t n) {
  RegValue v;
  v.type = RegType::Qword;
  v.number = n;
  return v;
}

RegValue RegValue::Binary(std::vector<uint8_t> bytes) {
  RegValue v;
  v.type = RegType::Binary;
  v.data = std::move(bytes);
  return v;
}

int RegKey::ReadString(std::u16string_view name, std::u16string& out) const {
  RegValue v;
  if (int e = QueryValue(name, v)) return e;
  if (!v.IsString()) return kErrorInvalidData;
  out = std::move(v.text);
  return 0;
}

int RegKey::ReadDword(std::u16string_view name, uint32_t& out) const {
  RegValue v;
  if (int e = QueryValue(name, v)) return e;
  if (v.type != RegType::Dword) return kErrorInvalidData;
  out = static_cast<uint32_t>(v.number);
  return 0;
}

int RegKey::ReadQword(std::u16string_view name, uint64_t& out) const {
  RegValue v;
  if (int e = QueryValue(name, v)) return e;
  if (v.type != RegType::Qword) return kErrorInvalidData;
  out = v.number;
  return 0;
}

}  // namespace platform
