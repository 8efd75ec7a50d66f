// The network of the simulated machine: the description's "network" member,
//   {"dns": {"probe.example": "203.0.113.7"}, "icmp": {"203.0.113.7": 2},
//    "icmp_available": true}
// Names resolve through "dns" (without regard to case; a dotted address is
// itself); a host listed in "icmp" answers that many of the echo requests of
// one probe, any other host none. "icmp_available": false stands for a
// machine where echo cannot be sent at all.
#include <cstdlib>

#include "base/text.h"
#include "platform/network_probe.h"
#include "platform/sim/hardware_description.h"

namespace platform {
namespace {

bool ParseDotted(const std::string& text, Ipv4Address& address) {
  size_t pos = 0;
  for (size_t i = 0; i < 4; ++i) {
    size_t end = pos;
    while (end < text.size() && end - pos < 4 && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == pos || end - pos > 3) return false;
    const int value = std::atoi(text.substr(pos, end - pos).c_str());
    if (value > 255) return false;
    address[i] = static_cast<uint8_t>(value);
    if (i < 3) {
      if (end >= text.size() || text[end] != '.') return false;
      pos = end + 1;
    } else if (end != text.size()) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ResolveIPv4(std::u16string_view host, Ipv4Address& address) {
  if (host.empty()) return false;
  const std::string name = cf::text::ToUtf8(host);
  if (ParseDotted(name, address)) return true;
  const Json::Value network = sim::DescriptionMember("network");
  if (!network.isObject() || !network["dns"].isObject()) return false;
  const Json::Value& dns = network["dns"];
  for (const std::string& listed : dns.getMemberNames())
    if (cf::text::EqualsIgnoreCase(cf::text::FromUtf8(listed), host))
      return ParseDotted(dns[listed].asString(), address);
  return false;
}

int IcmpEcho(const Ipv4Address& address, std::string_view, uint32_t, int count) {
  const Json::Value network = sim::DescriptionMember("network");
  if (network.isObject() && !network.get("icmp_available", true).asBool()) return -1;
  if (count <= 0) return 0;
  if (!network.isObject() || !network["icmp"].isObject()) return 0;
  const Json::Value& answers = network["icmp"][Ipv4Text(address)];
  const int replies = answers.isIntegral() ? answers.asInt() : 0;
  return replies < 0 ? 0 : (replies > count ? count : replies);
}

}  // namespace platform
