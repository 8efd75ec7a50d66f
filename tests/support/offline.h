// For tests that run the whole installer: its requests (configuration,
// reports) go to a proxy on a loopback port nobody listens on, so they fail
// at once and nothing leaves the machine; and the machine is marked
// unattended, so the run is headless (no window waits for a click).
#pragma once

#include <optional>
#include <string>

#include "platform/registry.h"

namespace testsupport {

// Sets the membership client's proxy (HKEY_CURRENT_USER) and the unattended
// mark (HKEY_LOCAL_MACHINE) of the current machine while it lives, and puts
// back what was there.
class InstallerOffline {
 public:
  // `unattended` false leaves the machine attended: the run shows its
  // windows (for tests that give the machine someone at the desk).
  explicit InstallerOffline(bool unattended = true);
  ~InstallerOffline();
  InstallerOffline(const InstallerOffline&) = delete;
  InstallerOffline& operator=(const InstallerOffline&) = delete;

 private:
  struct Saved {
    const char16_t* name;
    std::optional<platform::RegValue> value;
  };
  Saved saved_[3];
  std::optional<platform::RegValue> unattended_;
  bool marked_ = false;
};

}  // namespace testsupport
