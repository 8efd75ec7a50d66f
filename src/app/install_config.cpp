#include "app/install_config.h"

#include <climits>

namespace app {

bool InstallConfig::Load(std::u16string_view path) {
  loaded_ = ini_.LoadFile(path);
  return loaded_;
}

std::u16string InstallConfig::GetString(std::u16string_view section, std::u16string_view key,
                                        std::u16string_view default_value) const {
  std::u16string value = loaded_ ? ini_.GetValue(section, key) : std::u16string();
  return value.empty() ? std::u16string(default_value) : value;
}

int InstallConfig::GetInt(std::u16string_view section, std::u16string_view key,
                          int default_value) const {
  const std::u16string value = GetString(section, key);
  if (value.empty()) return default_value;
  std::u16string_view digits = value;
  bool negative = false;
  if (digits.front() == u'-' || digits.front() == u'+') {
    negative = digits.front() == u'-';
    digits.remove_prefix(1);
  }
  long long number = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') break;
    number = number * 10 + (c - u'0');
    if (number > static_cast<long long>(INT_MAX) + 1) {
      number = static_cast<long long>(INT_MAX) + 1;
      break;
    }
  }
  if (negative) return static_cast<int>(-number);
  return number > INT_MAX ? INT_MAX : static_cast<int>(number);
}

std::u16string InstallConfig::SoftId() const {
  return soft_id_.empty() ? GetString(u"install", u"softid") : soft_id_;
}

InstallConfig& TheInstallConfig() {
  static InstallConfig config;
  return config;
}

}  // namespace app
