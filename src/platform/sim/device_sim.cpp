// Devices of the simulated machine: the description's "kernel_objects"
// entries of type "device", e.g. {"type": "device", "name": "\\\\.\\VBoxMiniRdrDN",
// "access": "ok"} ("denied" refuses the open).
#include "base/text.h"
#include "platform/device.h"
#include "platform/sim/hardware_description.h"

namespace platform {

DeviceOpen OpenDeviceForReading(std::u16string_view path) {
  for (const auto& o : sim::DescriptionMember("kernel_objects")) {
    if (o.get("type", "").asString() != "device") continue;
    if (!cf::text::EqualsIgnoreCase(cf::text::FromUtf8(o.get("name", "").asString()), path))
      continue;
    return o.get("access", "ok").asString() == "denied" ? DeviceOpen::Denied : DeviceOpen::Opened;
  }
  return DeviceOpen::Absent;
}

}  // namespace platform
