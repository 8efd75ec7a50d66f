// Name resolution and ICMP echo, for the reachability probe after a download
// time-out. On Windows Winsock and the ICMP helper API; the simulated machine
// answers from its description's "network" member.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An IPv4 address, most significant octet first ({127, 0, 0, 1}).
using Ipv4Address = std::array<uint8_t, 4>;

// "a.b.c.d".
std::string Ipv4Text(const Ipv4Address& address);

// The first IPv4 address of `host` (a name or a dotted address). False when
// the name does not resolve or the network layer cannot be started.
bool ResolveIPv4(std::u16string_view host, Ipv4Address& address);

// Sends `count` echo requests to `address` one after another, each carrying
// `payload` and waiting up to `timeout_ms` for its reply. The number of
// requests answered with success (0 to count), or -1 when echo cannot be used
// at all on this machine (no ICMP handle, or the system refused to send).
int IcmpEcho(const Ipv4Address& address, std::string_view payload, uint32_t timeout_ms,
             int count = 1);

}  // namespace platform
