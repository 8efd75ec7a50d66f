// The Windows registry: predefined roots, the 32-bit and 64-bit views, typed
// values. On Windows these are the Reg* calls with KEY_WOW64_*; the simulated
// machine keeps a hive file in its folder, shared by every process on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The predefined keys, with their HKEY numbers.
enum class RegRoot : uint32_t {
  ClassesRoot = 0x80000000,
  CurrentUser = 0x80000001,
  LocalMachine = 0x80000002,
  Users = 0x80000003,
  PerformanceData = 0x80000004,
  CurrentConfig = 0x80000005,
  DynData = 0x80000006,
  PerformanceText = 0x80000050,
  PerformanceNlsText = 0x80000060,
};

// Which view of the redirected keys a 32-bit process on 64-bit Windows sees:
// Default is the process's own (32-bit for the shipped build), Key32 and Key64
// are KEY_WOW64_32KEY and KEY_WOW64_64KEY.
enum class RegView { Default, Key32, Key64 };

// REG_* type numbers.
enum class RegType : uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  Link = 6,
  MultiSz = 7,
  Qword = 11,
};

// Access masks (KEY_READ, KEY_WRITE, KEY_ALL_ACCESS).
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyWrite = 0x20006;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;
inline constexpr uint32_t kKeySetValue = 0x2;

struct RegValue {
  RegType type = RegType::None;
  std::u16string text;                  // Sz, ExpandSz (stored without expansion)
  std::vector<std::u16string> strings;  // MultiSz
  uint64_t number = 0;                  // Dword, Qword
  std::vector<uint8_t> data;            // Binary and every other type, raw

  static RegValue Sz(std::u16string_view s);
  static RegValue ExpandSz(std::u16string_view s);
  static RegValue MultiSz(std::vector<std::u16string> list);
  static RegValue Dword(uint32_t v);
  static RegValue Qword(uint64_t v);
  static RegValue Binary(std::vector<uint8_t> bytes);

  bool IsString() const { return type == RegType::Sz || type == RegType::ExpandSz; }
  bool operator==(const RegValue&) const = default;
};

// An open key. Move-only; closes on destruction. Every operation returns 0 or
// a Win32 error (kErrorFileNotFound for a missing key or value).
class RegKey {
 public:
  RegKey();
  ~RegKey();
  RegKey(RegKey&&) noexcept;
  RegKey& operator=(RegKey&&) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  int Open(RegRoot root, std::u16string_view sub_key, RegView view = RegView::Default,
           uint32_t access = kKeyRead);
  // Opens the key, creating it and every missing parent.
  int Create(RegRoot root, std::u16string_view sub_key, RegView view = RegView::Default,
             uint32_t access = kKeyAllAccess);
  bool IsOpen() const;
  void Close();

  int QueryValue(std::u16string_view name, RegValue& out) const;
  // The value read into a buffer of `maxBytes` bytes: a value whose data is
  // longer fails with kErrorMoreData, as RegQueryValueEx does.
  int QueryValueWithin(std::u16string_view name, uint32_t maxBytes, RegValue& out) const;
  // Typed reads: a value of another type fails with kErrorInvalidData.
  int ReadString(std::u16string_view name, std::u16string& out) const;  // Sz or ExpandSz
  int ReadDword(std::u16string_view name, uint32_t& out) const;
  int ReadQword(std::u16string_view name, uint64_t& out) const;

  int SetValue(std::u16string_view name, const RegValue& value);
  int DeleteValue(std::u16string_view name);

  int EnumSubKeys(std::vector<std::u16string>& names) const;
  int EnumValueNames(std::vector<std::u16string>& names) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Deletes a key that has no sub-keys (RegDeleteKeyEx).
int DeleteRegKey(RegRoot root, std::u16string_view sub_key, RegView view = RegView::Default);
// Deletes a key with all its sub-keys and values.
int DeleteRegTree(RegRoot root, std::u16string_view sub_key, RegView view = RegView::Default);

}  // namespace platform
