// The registry on Windows: advapi32 with KEY_WOW64_* for the views.
#include "platform/win/win32.h"

#include "platform/errors.h"
#include "platform/registry.h"

namespace platform {
namespace {

using win::W;

HKEY ToHkey(RegRoot root) {
  return reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<uint32_t>(root))));
}

REGSAM ViewFlag(RegView view) {
  switch (view) {
    case RegView::Key32:
      return KEY_WOW64_32KEY;
    case RegView::Key64:
      return KEY_WOW64_64KEY;
    default:
      return 0;
  }
}

std::u16string TextUnits(const std::vector<uint8_t>& data) {
  const size_t units = data.size() / 2;
  std::u16string s(units, u'\0');
  for (size_t i = 0; i < units; ++i)
    s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return s;
}

// The text of a string value: up to its first null, as callers mean it.
std::u16string TextOf(const std::vector<uint8_t>& data) {
  std::u16string s = TextUnits(data);
  const size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

// The strings of a REG_MULTI_SZ: each ends with a null and the list with one
// more. Empty strings inside the list are kept, since some lists are pairs
// whose second half may be empty (the pending renames of the session
// manager: a deletion has an empty target).
std::vector<std::u16string> ListOf(const std::vector<uint8_t>& data) {
  std::u16string units = TextUnits(data);
  if (units.size() >= 2 && units[units.size() - 1] == u'\0' && units[units.size() - 2] == u'\0')
    units.pop_back();
  std::vector<std::u16string> list;
  size_t start = 0;
  while (start < units.size()) {
    size_t nul = units.find(u'\0', start);
    if (nul == std::u16string::npos) nul = units.size();
    list.push_back(units.substr(start, nul - start));
    start = nul + 1;
  }
  if (list.size() == 1 && list[0].empty()) list.clear();
  return list;
}

void AppendText(std::vector<uint8_t>& out, std::u16string_view s) {
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

}  // namespace

struct RegKey::Impl {
  HKEY key = nullptr;
  ~Impl() {
    if (key) ::RegCloseKey(key);
  }
};

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

bool RegKey::IsOpen() const { return impl_ != nullptr; }
void RegKey::Close() { impl_.reset(); }

int RegKey::Open(RegRoot root, std::u16string_view sub_key, RegView view, uint32_t access) {
  Close();
  HKEY key = nullptr;
  LONG r = ::RegOpenKeyExW(ToHkey(root), W(sub_key).c_str(), 0, access | ViewFlag(view), &key);
  if (r != ERROR_SUCCESS) return static_cast<int>(r);
  impl_ = std::make_unique<Impl>();
  impl_->key = key;
  return 0;
}

int RegKey::Create(RegRoot root, std::u16string_view sub_key, RegView view, uint32_t access) {
  Close();
  HKEY key = nullptr;
  LONG r = ::RegCreateKeyExW(ToHkey(root), W(sub_key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access | ViewFlag(view), nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return static_cast<int>(r);
  impl_ = std::make_unique<Impl>();
  impl_->key = key;
  return 0;
}

namespace {

// A value's type and bytes as RegQueryValueEx gave them.
int DecodeValue(DWORD type, std::vector<uint8_t> data, RegValue& out) {
  out = RegValue{};
  out.type = static_cast<RegType>(type);
  switch (out.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
      out.text = TextOf(data);
      break;
    case RegType::MultiSz:
      out.strings = ListOf(data);
      break;
    case RegType::Dword:
      if (data.size() < 4) return kErrorInvalidData;
      out.number =
          data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
      break;
    case RegType::Qword:
      if (data.size() < 8) return kErrorInvalidData;
      for (int i = 7; i >= 0; --i) out.number = (out.number << 8) | data[i];
      break;
    default:
      out.data = std::move(data);
  }
  return 0;
}

}  // namespace

int RegKey::QueryValue(std::u16string_view name, RegValue& out) const {
  if (!impl_) return kErrorInvalidHandle;
  const std::wstring n = W(name);
  std::vector<uint8_t> data(256);
  DWORD type = 0;
  LONG r;
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    r = ::RegQueryValueExW(impl_->key, n.c_str(), nullptr, &type, data.data(), &size);
    if (r == ERROR_MORE_DATA) {
      data.resize(size + 2);  // the value may grow between the calls
      continue;
    }
    if (r == ERROR_SUCCESS) data.resize(size);
    break;
  }
  if (r != ERROR_SUCCESS) return static_cast<int>(r);
  return DecodeValue(type, std::move(data), out);
}

int RegKey::QueryValueWithin(std::u16string_view name, uint32_t maxBytes, RegValue& out) const {
  if (!impl_) return kErrorInvalidHandle;
  std::vector<uint8_t> data(maxBytes);
  DWORD type = 0;
  DWORD size = maxBytes;
  // RegQueryValueEx wants a buffer even for a budget of 0 bytes.
  uint8_t none = 0;
  const LONG r = ::RegQueryValueExW(impl_->key, W(name).c_str(), nullptr, &type,
                                    maxBytes ? data.data() : &none, &size);
  if (r != ERROR_SUCCESS) return static_cast<int>(r);
  data.resize(size);
  return DecodeValue(type, std::move(data), out);
}

int RegKey::SetValue(std::u16string_view name, const RegValue& value) {
  if (!impl_) return kErrorInvalidHandle;
  std::vector<uint8_t> data;
  switch (value.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
      AppendText(data, value.text);
      break;
    case RegType::MultiSz:
      for (const auto& s : value.strings) AppendText(data, s);
      AppendText(data, u"");
      break;
    case RegType::Dword:
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(value.number >> (8 * i)));
      break;
    case RegType::Qword:
      for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(value.number >> (8 * i)));
      break;
    default:
      data = value.data;
  }
  return static_cast<int>(::RegSetValueExW(impl_->key, W(name).c_str(), 0,
                                           static_cast<DWORD>(value.type), data.data(),
                                           static_cast<DWORD>(data.size())));
}

int RegKey::DeleteValue(std::u16string_view name) {
  if (!impl_) return kErrorInvalidHandle;
  return static_cast<int>(::RegDeleteValueW(impl_->key, W(name).c_str()));
}

int RegKey::EnumSubKeys(std::vector<std::u16string>& names) const {
  names.clear();
  if (!impl_) return kErrorInvalidHandle;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD len = 256;
    LONG r = ::RegEnumKeyExW(impl_->key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return 0;
    if (r != ERROR_SUCCESS) return static_cast<int>(r);
    names.push_back(win::U(name, len));
  }
}

int RegKey::EnumValueNames(std::vector<std::u16string>& names) const {
  names.clear();
  if (!impl_) return kErrorInvalidHandle;
  std::vector<wchar_t> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    LONG r = ::RegEnumValueW(impl_->key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return 0;
    if (r != ERROR_SUCCESS) return static_cast<int>(r);
    names.push_back(win::U(name.data(), len));
  }
}

int DeleteRegKey(RegRoot root, std::u16string_view sub_key, RegView view) {
  if (sub_key.empty()) return kErrorAccessDenied;
  return static_cast<int>(::RegDeleteKeyExW(ToHkey(root), W(sub_key).c_str(), ViewFlag(view), 0));
}

int DeleteRegTree(RegRoot root, std::u16string_view sub_key, RegView view) {
  if (sub_key.empty()) return kErrorAccessDenied;
  // RegDeleteTree has no view flag: open the key in its view, empty it, then
  // delete the key itself through the view.
  HKEY key = nullptr;
  LONG r =
      ::RegOpenKeyExW(ToHkey(root), W(sub_key).c_str(), 0, KEY_ALL_ACCESS | ViewFlag(view), &key);
  if (r != ERROR_SUCCESS) return static_cast<int>(r);
  r = ::RegDeleteTreeW(key, nullptr);
  ::RegCloseKey(key);
  if (r != ERROR_SUCCESS) return static_cast<int>(r);
  return static_cast<int>(::RegDeleteKeyExW(ToHkey(root), W(sub_key).c_str(), ViewFlag(view), 0));
}

}  // namespace platform
