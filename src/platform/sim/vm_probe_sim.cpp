// The backdoor probes on the simulated machine: "hardware": {"hypervisor":
// {"vmware_backdoor": true, "virtualpc_backdoor": true}} says which answer.
#include "platform/sim/hardware_description.h"
#include "platform/vm_probe.h"

namespace platform {

bool VmwareBackdoorAnswers() {
  return sim::HardwareDescription()["hypervisor"].get("vmware_backdoor", false).asBool();
}

bool VirtualPcBackdoorAnswers() {
  return sim::HardwareDescription()["hypervisor"].get("virtualpc_backdoor", false).asBool();
}

}  // namespace platform
