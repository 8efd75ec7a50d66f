// Name resolution through Winsock (IPv4 only) and echo requests through the
// ICMP helper API of iphlpapi.
// <winsock2.h> must come before <windows.h>.
#include <winsock2.h>

#include <ws2tcpip.h>
// The ICMP API needs the IP helper types first.
#include <iphlpapi.h>
// (then)
#include "platform/win/win32.h"

#include <icmpapi.h>

#include <cstring>
#include <vector>

#include "platform/network_probe.h"

namespace platform {
namespace {

// Winsock for the duration of one call.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) ::WSACleanup();
  }
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

// IcmpSendEcho reports a request that got no (good) answer with a status of
// the IP_* range (time-out, unreachable, ...); anything else means the
// request could not be sent at all.
bool IsIpStatus(DWORD error) { return error >= IP_STATUS_BASE && error < IP_STATUS_BASE + 1000; }

}  // namespace

bool ResolveIPv4(std::u16string_view host, Ipv4Address& address) {
  if (host.empty()) return false;
  WinsockSession winsock;
  if (!winsock.started()) return false;
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  ADDRINFOW* found = nullptr;
  if (::GetAddrInfoW(win::W(host).c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (const ADDRINFOW* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    std::memcpy(address.data(), &in->sin_addr, 4);  // network order: first octet first
    ok = true;
    break;
  }
  ::FreeAddrInfoW(found);
  return ok;
}

int IcmpEcho(const Ipv4Address& address, std::string_view payload, uint32_t timeout_ms, int count) {
  HANDLE icmp = ::IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return -1;
  IPAddr destination;
  std::memcpy(&destination, address.data(), 4);
  // Room for one reply structure, the echoed payload and the 8 bytes of an
  // ICMP error message, as the API asks; a smaller buffer makes every
  // request fail.
  std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + payload.size() + 8);
  int replies = 0;
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    const DWORD n = ::IcmpSendEcho(icmp, destination, const_cast<char*>(payload.data()),
                                   static_cast<WORD>(payload.size()), nullptr, reply.data(),
                                   static_cast<DWORD>(reply.size()), timeout_ms);
    if (n > 0) {
      ++sent;
      const auto* answer = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
      if (answer->Status == IP_SUCCESS) ++replies;
    } else if (IsIpStatus(::GetLastError())) {
      ++sent;
    }
  }
  ::IcmpCloseHandle(icmp);
  return count > 0 && sent == 0 ? -1 : replies;
}

}  // namespace platform
