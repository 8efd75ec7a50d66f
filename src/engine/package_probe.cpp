// The reachability probe after a download time-out: two echo requests to the
// download host.
#include "engine/package_loader.h"
#include "platform/network_probe.h"

namespace engine {

int ProbeHost(std::u16string_view host) {
  platform::Ipv4Address address;
  if (!platform::ResolveIPv4(host, address)) return -1;
  // "Data Buffer" with its terminating zero: 12 bytes.
  static constexpr char kPayload[] = "Data Buffer";
  const int replies =
      platform::IcmpEcho(address, std::string_view(kPayload, sizeof kPayload), 1000, 2);
  // Without echo nothing could be confirmed: no replies.
  return replies < 0 ? 0 : replies;
}

}  // namespace engine
