// Remote-access connections (dial-up and VPN) that are active now. On Windows
// the remote-access library of the system folder, loaded when first needed;
// the simulated machine answers from its description's "ras" member.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct RasConnection {
  std::u16string entry;       // the phone-book entry's name
  std::u16string deviceType;  // "vpn", "modem", "isdn", "PPPoE", ...
};

// The active connections; false when they cannot be enumerated (the
// library or its function is missing, or the enumeration fails).
bool ActiveRasConnections(std::vector<RasConnection>& connections);

}  // namespace platform
