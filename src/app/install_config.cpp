#include "app/install_config.h"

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

int InstallConfig::GetInstallInt(std::u16string_view key, int default_value) const {
  return loaded_ ? ini_.GetInstallInt(key, default_value) : default_value;
}

std::u16string InstallConfig::SoftId() const {
  return soft_id_.empty() ? GetString(u"install", u"softid") : soft_id_;
}

InstallConfig& TheInstallConfig() {
  static InstallConfig config;
  return config;
}

}  // namespace app
