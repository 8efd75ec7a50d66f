// installconfig.ini of the install-resources packet: the channel settings
// (channel string, window variant, soft id, ...). UTF-8 with or without a
// byte-order mark; section and key names compare without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "common/ini_wrapper.h"

namespace app {

class InstallConfig {
 public:
  // Replaces the content with the file's. False (and not loaded, every key at
  // its default) when the file is missing or unreadable.
  bool Load(std::u16string_view path);
  bool loaded() const { return loaded_; }

  // The value of a key; `default_value` when it is absent or empty, or when
  // nothing is loaded.
  std::u16string GetString(std::u16string_view section, std::u16string_view key,
                           std::u16string_view default_value = {}) const;
  // A number of section install, read as KIniWrapper::GetInstallInt reads it:
  // digits after an optional sign up to the first other character, values
  // beyond int stopping at its ends; a value without digits, an empty one
  // ("delaytime=") included, gives 0. `default_value` only when the key is
  // absent or nothing is loaded.
  int GetInstallInt(std::u16string_view key, int default_value) const;

  // The soft id set by SetSoftId (from the file name), else the key softid of
  // section install.
  std::u16string SoftId() const;
  void SetSoftId(std::u16string soft_id) { soft_id_ = std::move(soft_id); }

 private:
  cf::ini::KIniWrapper ini_;
  bool loaded_ = false;
  std::u16string soft_id_;
};

// The process-wide configuration, made on first use.
InstallConfig& TheInstallConfig();

}  // namespace app
