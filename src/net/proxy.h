// The proxy the installer's requests go through: the one configured in the
// membership client (per user, in the registry), or the user's system proxy
// of Internet Settings when the client says so. Every call reads the registry
// again, so a change takes effect on the next request. Registry failures mean
// "no proxy"; nothing is logged.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// Membership client's proxy key under HKEY_CURRENT_USER (slot 0).
inline constexpr char16_t kProxyKey[] = u"Software\\Halvane\\Velmo\\0";
inline constexpr char16_t kInternetSettingsKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// "Proxy Mode" values.
enum ProxyMode : uint32_t {
  kProxyNone = 0,
  kProxySystem = 1,
  kProxyHttp = 2,
  kProxySocks5 = 3,
  kProxyUntyped = 4,  // a proxy with libcurl's default type (HTTP)
};

inline constexpr uint32_t kDefaultProxyPort = 80;

uint32_t ReadProxyMode();
// Leaves `port` as it is when the value cannot be read as a REG_DWORD.
void ReadProxyPort(uint32_t& port);
std::u16string ReadProxyHost();
// Returns the "Proxy Authorization" flag; fills user and password only when
// it is set.
uint32_t ReadProxyCredentials(std::u16string& user, std::u16string& password);
// The system proxy when it is enabled and names a host: mode becomes
// kProxySocks5 for a "socks=" entry, else kProxyHttp.
bool ReadSystemProxy(uint32_t& mode, std::u16string& host, uint32_t& port);

struct HostPort {
  std::u16string host;
  uint32_t port = kDefaultProxyPort;
};
// "host" -> port 80; "host:8080;..." -> the digits after the first colon
// (0 or none -> 80).
HostPort SplitHostPort(std::u16string_view text);

// The proxy in effect for the next request, or nothing for a direct
// connection.
struct EffectiveProxy {
  uint32_t mode = kProxyNone;  // kProxyHttp, kProxySocks5 or kProxyUntyped
  std::u16string host;
  uint32_t port = kDefaultProxyPort;
  bool with_credentials = false;
  std::u16string user, password;
};
std::optional<EffectiveProxy> ReadEffectiveProxy();

// Sets the proxy options on a handle; when no proxy applies, the handle is
// made to go direct (the environment's proxy variables are ignored). Returns
// 0 when all options were set, else the libcurl code of the first option that
// failed. A null handle returns 0.
int ApplyProxySettings(CURL* handle);

}  // namespace net
