// Remote-access connections of the simulated machine: the description's
// "ras" member, {"connections": [{"entry": "corp", "device_type": "VPN"}],
// "fails": false}; "fails" makes the enumeration fail.
#include "base/text.h"
#include "platform/ras.h"
#include "platform/sim/hardware_description.h"

namespace platform {

bool ActiveRasConnections(std::vector<RasConnection>& connections) {
  connections.clear();
  const Json::Value ras = sim::DescriptionMember("ras");
  if (!ras.isObject()) return true;
  if (ras.get("fails", false).asBool()) return false;
  for (const auto& c : ras["connections"])
    connections.push_back({cf::text::FromUtf8(c.get("entry", "").asString()),
                           cf::text::FromUtf8(c.get("device_type", "").asString())});
  return true;
}

}  // namespace platform
