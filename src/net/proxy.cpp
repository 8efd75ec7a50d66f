#include "net/proxy.h"

#include "base/text.h"
#include "net/curl_support.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace net {
namespace {

constexpr size_t kMaxText = 260;

bool ReadDword(std::u16string_view key, std::u16string_view name, uint32_t& out) {
  platform::RegKey k;
  if (k.Open(platform::RegRoot::CurrentUser, key, platform::RegView::Default, platform::kKeyRead) !=
      0) {
    return false;
  }
  return k.ReadDword(name, out) == 0;
}

std::u16string ReadText(std::u16string_view key, std::u16string_view name) {
  platform::RegKey k;
  std::u16string text;
  if (k.Open(platform::RegRoot::CurrentUser, key, platform::RegView::Default, platform::kKeyRead) !=
          0 ||
      k.ReadString(name, text) != 0) {
    return {};
  }
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

}  // namespace

uint32_t ReadProxyMode() {
  uint32_t mode = kProxyNone;
  return ReadDword(kProxyKey, u"Proxy Mode", mode) ? mode : kProxyNone;
}

void ReadProxyPort(uint32_t& port) {
  uint32_t value;
  if (ReadDword(kProxyKey, u"Proxy Port", value)) port = value;
}

std::u16string ReadProxyHost() { return ReadText(kProxyKey, u"Proxy Host"); }

uint32_t ReadProxyCredentials(std::u16string& user, std::u16string& password) {
  uint32_t flag = 0;
  if (!ReadDword(kProxyKey, u"Proxy Authorization", flag)) return 0;
  if (flag != 0) {
    user = ReadText(kProxyKey, u"Proxy User");
    password = ReadText(kProxyKey, u"Proxy Password");
  }
  return flag;
}

HostPort SplitHostPort(std::u16string_view text) {
  HostPort result;
  size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos) {
    result.host = std::u16string(text);
    return result;
  }
  result.host = std::u16string(text.substr(0, colon));
  uint64_t port = 0;
  for (size_t i = colon + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    port = port * 10 + (text[i] - u'0');
    if (port > 0xFFFFFFFFu) break;
  }
  // A port outside what TCP can address is as good as none.
  result.port = (port == 0 || port > 65535) ? kDefaultProxyPort : uint32_t(port);
  return result;
}

bool ReadSystemProxy(uint32_t& mode, std::u16string& host, uint32_t& port) {
  uint32_t enabled = 0;
  if (!ReadDword(kInternetSettingsKey, u"ProxyEnable", enabled) || enabled == 0) return false;
  std::u16string server = cf::text::ToLower(ReadText(kInternetSettingsKey, u"ProxyServer"));
  if (server.empty()) return false;
  std::u16string_view candidate = server;
  if (size_t at = server.find(u"socks="); at != std::u16string::npos) {
    mode = kProxySocks5;
    candidate = candidate.substr(at + 6);
  } else {
    mode = kProxyHttp;
    if (size_t http = server.find(u"http="); http != std::u16string::npos) {
      candidate = candidate.substr(http + 5);
    }
  }
  HostPort split = SplitHostPort(candidate);
  host = split.host;
  port = split.port;
  return !host.empty();
}

std::optional<EffectiveProxy> ReadEffectiveProxy() {
  EffectiveProxy proxy;
  proxy.mode = ReadProxyMode();
  if (proxy.mode == kProxySystem) {
    if (!ReadSystemProxy(proxy.mode, proxy.host, proxy.port)) return std::nullopt;
  } else if (proxy.mode >= kProxyHttp && proxy.mode <= kProxyUntyped) {
    ReadProxyPort(proxy.port);
    proxy.host = ReadProxyHost();
  } else {
    return std::nullopt;
  }
  if (proxy.host.empty()) return std::nullopt;
  // The membership client's credentials go with the system proxy too.
  proxy.with_credentials = ReadProxyCredentials(proxy.user, proxy.password) != 0;
  return proxy;
}

int ApplyProxySettings(CURL* handle) {
  if (!handle) return 0;
  std::optional<EffectiveProxy> proxy = ReadEffectiveProxy();
  // A direct connection is direct whatever http_proxy, https_proxy or
  // ALL_PROXY in the environment name.
  if (!proxy) return SetDirect(handle);
  CURLcode code = CURLE_OK;
  if (proxy->mode == kProxyHttp) {
    code = curl_easy_setopt(handle, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
  } else if (proxy->mode == kProxySocks5) {
    code = curl_easy_setopt(handle, CURLOPT_PROXYTYPE, long(CURLPROXY_SOCKS5));
  }
  if (code != CURLE_OK) return code;
  if ((code = curl_easy_setopt(handle, CURLOPT_PROXYPORT, long(proxy->port))) != CURLE_OK) {
    return code;
  }
  std::string host = platform::ToAnsi(proxy->host);
  if ((code = curl_easy_setopt(handle, CURLOPT_PROXY, host.c_str())) != CURLE_OK) return code;
  if (proxy->with_credentials) {
    // Sent as they are, even when user or password is empty.
    std::string credentials =
        platform::ToAnsi(proxy->user) + ":" + platform::ToAnsi(proxy->password);
    if ((code = curl_easy_setopt(handle, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC))) != CURLE_OK) {
      return code;
    }
    if ((code = curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str())) != CURLE_OK) {
      return code;
    }
  }
  return 0;
}

}  // namespace net
