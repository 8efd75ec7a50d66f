// Proxy settings read from a simulated machine's registry, and requests that
// really go through an HTTP proxy and a SOCKS5 proxy.
#include <gtest/gtest.h>

#include "base/text.h"
#include "net/http_request.h"
#include "net/proxy.h"
#include "net/transfer.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/services.h"
#include "support/sim/proxies.h"

namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

void SetMembership(std::initializer_list<std::pair<const char16_t*, RegValue>> values) {
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, net::kProxyKey), 0);
  for (const auto& [name, value] : values) ASSERT_EQ(key.SetValue(name, value), 0);
}

void SetSystem(uint32_t enable, const char16_t* server) {
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, net::kInternetSettingsKey), 0);
  ASSERT_EQ(key.SetValue(u"ProxyEnable", RegValue::Dword(enable)), 0);
  if (server) {
    ASSERT_EQ(key.SetValue(u"ProxyServer", RegValue::Sz(server)), 0);
  }
}

TEST(ProxySettings, SystemProxyTexts) {
  struct Case {
    uint32_t enable;
    const char16_t* server;
    bool found;
    uint32_t mode;
    const char16_t* host;
    uint32_t port;
  } cases[] = {
      {1, u"HTTP=Host:8080;https=host:8443", true, net::kProxyHttp, u"host", 8080},
      {1, u"http=a:1;socks=Socks.Example:1080;https=b:2", true, net::kProxySocks5, u"socks.example",
       1080},
      {1, u"proxy.example", true, net::kProxyHttp, u"proxy.example", 80},
      {1, u"proxy.example:0", true, net::kProxyHttp, u"proxy.example", 80},
      {1, u"proxy.example:3128;ftp=x:21", true, net::kProxyHttp, u"proxy.example", 3128},
      {1, u"https=only:443", true, net::kProxyHttp, u"https=only", 443},
      {1, u"http=:8080", false, net::kProxyHttp, u"", 8080},
      {0, u"proxy.example:3128", false, 0, u"", 0},
      {1, u"", false, 0, u"", 0},
      {1, nullptr, false, 0, u"", 0},
  };
  for (const auto& c : cases) {
    testsupport::Scratch machine;
    SetSystem(c.enable, c.server);
    uint32_t mode = 0, port = 0;
    std::u16string host;
    SCOPED_TRACE(
        c.server ? std::string(c.server, c.server + std::char_traits<char16_t>::length(c.server))
                 : "(none)");
    EXPECT_EQ(net::ReadSystemProxy(mode, host, port), c.found);
    if (c.found || c.mode) {
      EXPECT_EQ(mode, c.mode);
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST(ProxySettings, MembershipModes) {
  {
    testsupport::Scratch machine;
    EXPECT_FALSE(net::ReadEffectiveProxy()) << "no key: direct";
  }
  {
    testsupport::Scratch machine;
    SetMembership({{u"Proxy Mode", RegValue::Dword(2)}, {u"Proxy Host", RegValue::Sz(u"gate")}});
    auto proxy = net::ReadEffectiveProxy();
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->mode, net::kProxyHttp);
    EXPECT_EQ(proxy->host, u"gate");
    EXPECT_EQ(proxy->port, 80u);
    EXPECT_FALSE(proxy->with_credentials);
  }
  {
    testsupport::Scratch machine;
    SetMembership({{u"Proxy Mode", RegValue::Dword(3)},
                   {u"Proxy Host", RegValue::Sz(u"s")},
                   {u"Proxy Port", RegValue::Sz(u"1080")},  // not a DWORD: the default stays
                   {u"Proxy Authorization", RegValue::Dword(1)}});
    auto proxy = net::ReadEffectiveProxy();
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->mode, net::kProxySocks5);
    EXPECT_EQ(proxy->port, 80u);
    EXPECT_TRUE(proxy->with_credentials);
    EXPECT_EQ(proxy->user, u"");
    EXPECT_EQ(proxy->password, u"");
  }
  for (uint32_t mode : {0u, 5u, 99u}) {
    testsupport::Scratch machine;
    SetMembership({{u"Proxy Mode", RegValue::Dword(mode)}, {u"Proxy Host", RegValue::Sz(u"gate")}});
    EXPECT_FALSE(net::ReadEffectiveProxy()) << mode;
  }
  {
    testsupport::Scratch machine;
    SetMembership({{u"Proxy Mode", RegValue::Dword(1)}});
    SetSystem(0, u"gate:3128");
    EXPECT_FALSE(net::ReadEffectiveProxy()) << "system proxy switched off";
  }
  {
    testsupport::Scratch machine;
    SetMembership({{u"Proxy Mode", RegValue::Dword(4)}, {u"Proxy Host", RegValue::Sz(u"")}});
    EXPECT_FALSE(net::ReadEffectiveProxy()) << "empty host";
  }
}

TEST(ProxySettings, NullHandleAndDirectConnections) {
  testsupport::Scratch machine;
  EXPECT_EQ(net::ApplyProxySettings(nullptr), 0);
  CURL* handle = curl_easy_init();
  EXPECT_EQ(net::ApplyProxySettings(handle), 0);
  curl_easy_cleanup(handle);
}

// A proxy on `port` of loopback, set in the membership client's key.
void UseProxy(uint32_t mode, int port, const char16_t* user = nullptr,
              const char16_t* password = nullptr) {
  SetMembership({{u"Proxy Mode", RegValue::Dword(mode)},
                 {u"Proxy Host", RegValue::Sz(u"127.0.0.1")},
                 {u"Proxy Port", RegValue::Dword(uint32_t(port))}});
  if (user) {
    SetMembership({{u"Proxy Authorization", RegValue::Dword(1)},
                   {u"Proxy User", RegValue::Sz(user)},
                   {u"Proxy Password", RegValue::Sz(password)}});
  }
}

// The address the server saw the last /echo request come from.
std::string LastEchoFrom() {
  auto requests = testsupport::Services().RequestsFor("/echo");
  return requests.empty() ? "" : requests.back()["remote_addr"].asString();
}

class RealProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_SERVICES(); }
  testsupport::Scratch machine_;
};

TEST_F(RealProxyTest, HttpProxyWithBasicCredentials) {
  testsupport::HttpProxy proxy("zentrel", "s3cret");
  ASSERT_TRUE(proxy.running()) << proxy.problem();
  const std::u16string url = testsupport::Services().http_url16("/echo");
  std::string body;

  UseProxy(net::kProxyHttp, proxy.port(), u"zentrel", u"s3cret");
  EXPECT_EQ(net::HttpGet(url, &body), 0);
  EXPECT_EQ(LastEchoFrom(), proxy.outgoing_address());
  EXPECT_NE(proxy.Log().find("/echo"), std::string::npos);

  UseProxy(net::kProxyHttp, proxy.port(), u"zentrel", u"wrong");
  // Refused by the proxy (tinyproxy answers 401 where others say 407).
  const int refused = net::HttpGet(url, &body);
  EXPECT_TRUE(refused == 407 || refused == 401) << refused;

  // The untyped mode is libcurl's default, an HTTP proxy.
  UseProxy(net::kProxyUntyped, proxy.port(), u"zentrel", u"s3cret");
  EXPECT_EQ(net::HttpGetJson(url, &body), 0);
  EXPECT_EQ(LastEchoFrom(), proxy.outgoing_address());
}

TEST_F(RealProxyTest, SystemProxyThroughMembershipModeOne) {
  testsupport::HttpProxy proxy;
  ASSERT_TRUE(proxy.running()) << proxy.problem();
  SetMembership({{u"Proxy Mode", RegValue::Dword(net::kProxySystem)}});
  std::u16string server =
      u"ftp=nowhere:21;HTTP=127.0.0.1:" + cf::text::FromAscii(std::to_string(proxy.port()));
  SetSystem(1, server.c_str());
  std::string body;
  EXPECT_EQ(net::HttpGet(testsupport::Services().http_url16("/echo"), &body), 0);
  EXPECT_EQ(LastEchoFrom(), proxy.outgoing_address());
  EXPECT_EQ(
      testsupport::HeaderValue(testsupport::Services().RequestsFor("/echo").back(), "Via").empty(),
      false);
}

TEST_F(RealProxyTest, Socks5ProxyWithCredentials) {
  testsupport::SocksProxy proxy("zentrel", "s3cret");
  ASSERT_TRUE(proxy.running()) << proxy.problem();
  UseProxy(net::kProxySocks5, proxy.port(), u"zentrel", u"s3cret");
  std::string body;
  EXPECT_EQ(net::HttpGet(testsupport::Services().http_url16("/echo"), &body), 0);
  EXPECT_EQ(LastEchoFrom(), proxy.outgoing_address());

  UseProxy(net::kProxySocks5, proxy.port(), u"zentrel", u"wrong");
  EXPECT_NE(net::HttpGet(testsupport::Services().http_url16("/echo"), &body), 0);
}

TEST_F(RealProxyTest, UploadsAndSlicedDownloadsGoDirect) {
  // A configured proxy that nobody listens on.
  UseProxy(net::kProxyHttp, testsupport::FreeLoopbackPort());
  std::string body;
  EXPECT_EQ(net::HttpGet(testsupport::Services().http_url16("/echo"), &body),
            CURLE_COULDNT_CONNECT);
  EXPECT_EQ(net::HttpPostBinary(testsupport::Services().http_url16("/echo"), "x", 1, &body), 200);
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(testsupport::Services().http_url16("/blob/1000"),
                                machine_.Path(u"direct.bin"), &result, nullptr),
            net::kDownloadOk);
  net::CDownloadFile file(machine_.Path(u"streamed.bin"));
  EXPECT_EQ(net::TransferToFile(&file, testsupport::Services().http_url16("/blob/1000"), 10),
            CURLE_COULDNT_CONNECT);
}

}  // namespace
