// The request helpers against the local server's echo and status endpoints.
#include "net/http_request.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "net/domain_transfer.h"
#include "support/scratch.h"
#include "support/services.h"

namespace {

using testsupport::Services;

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

std::string Header(const Json::Value& echo, const std::string& name) {
  return testsupport::HeaderValue(echo, name);
}

// The request body the echo endpoint received.
std::string EchoBody(const Json::Value& echo) {
  const std::string hex = echo["body_hex"].asString();
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A URL as the value of a query parameter.
std::string Encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += char(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

class HttpRequestTest : public ::testing::Test {
 protected:
  testsupport::Scratch scratch_;  // a machine without a proxy

  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    const std::string ca = testsupport::LocalServices::ca_file();
    net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
  }
};

TEST_F(HttpRequestTest, GetHandsBackTheBodyOfAnyCompletedRequest) {
  std::string body;
  EXPECT_EQ(net::HttpGet(Services().http_url16("/status/404?body=gone%20away"), &body), 404);
  EXPECT_EQ(body, "gone away");
  EXPECT_EQ(net::HttpGet(Services().http_url16("/redirect/302?to=" + Encode(Services().http_url(
                                                                         "/status/200?body=here"))),
                         &body),
            0);
  EXPECT_EQ(body, "here");
  EXPECT_EQ(net::HttpGet(u"http://127.0.0.1:1/", &body), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(body, "");
}

TEST_F(HttpRequestTest, FormPostsHandBackOnlyTheBodyOf200) {
  std::string body = "left over";
  EXPECT_EQ(net::HttpPostForm(Services().http_url16("/status/500?body=broken"), "a=1", 3, &body),
            500);
  EXPECT_EQ(body, "");
  // Form posts do not follow redirects.
  EXPECT_EQ(net::HttpPostForm(Services().http_url16("/redirect/302?to=/echo"), "a=1", 3, &body),
            302);
}

TEST_F(HttpRequestTest, HeaderLinesAndBodiesAsSent) {
  const std::string bytes("k=v&\x01\x02\0z", 8);
  struct Case {
    const char* name;
    std::function<int(std::string*)> call;
    int result;
    const char* method;
    const char* content_type;
    const char* accept;
    std::string body;
  } cases[] = {
      {"get", [](std::string* out) { return net::HttpGet(Services().http_url16("/echo"), out); }, 0,
       "GET", "application/octet-stream", "*/*", ""},
      {"get json",
       [](std::string* out) { return net::HttpGetJson(Services().https_url16("/echo"), out); }, 0,
       "GET", "application/json", "*/*", ""},
      {"form",
       [&](std::string* out) {
         return net::HttpPostForm(Services().http_url16("/echo"), bytes.data(), bytes.size(), out);
       },
       0, "POST", "application/x-www-form-urlencoded", "*/*", bytes},
      {"form as, no line",
       [&](std::string* out) {
         return net::HttpPostFormAs(Services().https_url16("/echo"), bytes.data(), bytes.size(),
                                    out, {});
       },
       0, "POST", "application/x-www-form-urlencoded", "*/*", bytes},
      {"form as text/xml",
       [&](std::string* out) {
         return net::HttpPostFormAs(Services().http_url16("/echo"), "<a/>", 4, out,
                                    "Content-Type: text/xml");
       },
       0, "POST", "text/xml", "*/*", "<a/>"},
      {"binary",
       [&](std::string* out) {
         return net::HttpPostBinary(Services().http_url16("/echo"), bytes.data(), bytes.size(),
                                    out);
       },
       200, "POST", "application/octet-stream", "", bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    EXPECT_EQ(c.call(&body), c.result);
    Json::Value echo = ParseJson(body);
    EXPECT_EQ(echo["method"].asString(), c.method);
    EXPECT_EQ(Header(echo, "User-Agent"), "Mozilla/4.0");
    EXPECT_EQ(Header(echo, "Content-Type"), c.content_type);
    if (*c.accept) {
      EXPECT_EQ(Header(echo, "Accept"), c.accept);
    }
    EXPECT_EQ(EchoBody(echo), c.body);
  }
}

TEST_F(HttpRequestTest, HeaderPostSendsAnEmptyBodyWithTheCallersLines) {
  std::string out = "kept:";
  EXPECT_EQ(net::HttpPostHeaders(Services().http_url16("/echo"), {"X-One: 1", "X-Two: two"}, &out),
            200);
  ASSERT_EQ(out.rfind("kept:", 0), 0u) << "the answer is appended";
  Json::Value echo = ParseJson(out.substr(5));
  EXPECT_EQ(echo["method"].asString(), "POST");
  EXPECT_EQ(Header(echo, "User-Agent"), "Mozilla/4.0");
  EXPECT_EQ(Header(echo, "X-One"), "1");
  EXPECT_EQ(Header(echo, "X-Two"), "two");
  EXPECT_EQ(EchoBody(echo), "");
  // Nothing completes: 0.
  EXPECT_EQ(net::HttpPostHeaders(u"http://127.0.0.1:1/", {}, &out), 0);
  EXPECT_EQ(net::HttpPostBinary(u"http://127.0.0.1:1/", "x", 1, &out), 0);
}

TEST_F(HttpRequestTest, UntrustedCertificatesAreRefusedByEveryHelper) {
  if (Services().untrusted_url("/echo").empty()) GTEST_SKIP() << "no untrusted listener";
  std::u16string u = Services().untrusted_url16("/echo");
  std::string body;
  EXPECT_EQ(net::HttpGetJson(u, &body), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(net::HttpPostFormAs(u, "a", 1, &body, {}), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(net::HttpPostBinary(u, "a", 1, &body), 0);
}

TEST(DomainTransfer, WithoutAProductFolderNothingIsLoadedAndUrlsStay) {
  testsupport::Scratch scratch;
  net::ResetDomainTransferForTesting();
  EXPECT_FALSE(net::LoadDomainTransfer(u""));
  EXPECT_FALSE(net::LoadDomainTransfer(u"C:\\Program Files\\Vorel\\"));  // once per process
  EXPECT_EQ(net::RewriteUrl(u"http://example.invalid/a?b=c"), u"http://example.invalid/a?b=c");
  net::ResetDomainTransferForTesting();
}

}  // namespace
