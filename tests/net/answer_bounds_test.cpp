// What a server cannot make the network layer do: keep more of an answer
// than its bound, follow redirects without end, take a callback's exception
// through libcurl. And what the environment cannot change: requests that go
// direct stay direct with proxy variables set.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "net/http_request.h"
#include "net/limits.h"
#include "net/transfer.h"
#include "platform/file.h"
#include "support/net_support.h"
#include "support/scratch.h"
#include "support/services.h"

namespace {

using nettest::Blob;
using testsupport::Services;

// One request helper as the tests see it: its result for a completed 200,
// and what it leaves in the caller's string.
struct Helper {
  const char* name;
  size_t limit;
  std::function<int(const std::string& path, std::string* out)> call;
  int ok;        // result of a 200 answer within the bound
  int refused;   // result of an answer beyond it
  bool appends;  // the answer is appended to the caller's bytes
};

std::vector<Helper> Helpers() {
  auto url = [](const std::string& path) { return Services().http_url16(path); };
  return {
      {"HttpGet", net::kMaxDocumentBytes,
       [=](const std::string& p, std::string* out) { return net::HttpGet(url(p), out); }, 0,
       CURLE_WRITE_ERROR, false},
      {"HttpGetJson", net::kMaxJsonAnswerBytes,
       [=](const std::string& p, std::string* out) { return net::HttpGetJson(url(p), out); }, 0,
       CURLE_WRITE_ERROR, false},
      {"HttpPostForm", net::kMaxJsonAnswerBytes,
       [=](const std::string& p, std::string* out) {
         return net::HttpPostForm(url(p), "a=1", 3, out);
       },
       0, CURLE_WRITE_ERROR, false},
      {"HttpPostFormAs", net::kMaxJsonAnswerBytes,
       [=](const std::string& p, std::string* out) {
         return net::HttpPostFormAs(url(p), "{}", 2, out, "Content-Type: application/json");
       },
       0, CURLE_WRITE_ERROR, false},
      {"HttpPostBinary", net::kMaxPostAnswerBytes,
       [=](const std::string& p, std::string* out) {
         return net::HttpPostBinary(url(p), "\x01\x02", 2, out);
       },
       200, 0, true},
      {"HttpPostHeaders", net::kMaxPostAnswerBytes,
       [=](const std::string& p, std::string* out) {
         return net::HttpPostHeaders(url(p), {"X-One: 1"}, out);
       },
       200, 0, true},
  };
}

class AnswerBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_SERVICES(); }
  testsupport::Scratch scratch_;  // a machine without a proxy
};

TEST_F(AnswerBoundsTest, EachHelperKeepsAnAnswerUpToItsBoundAndRefusesOneByteMore) {
  for (const Helper& h : Helpers()) {
    SCOPED_TRACE(h.name);
    const std::string before = h.appends ? "kept:" : "";
    std::string out = before;
    // Exactly the bound: the whole answer, byte for byte.
    ASSERT_EQ(h.call("/blob/" + std::to_string(h.limit), &out), h.ok);
    ASSERT_EQ(out.size(), before.size() + h.limit);
    EXPECT_TRUE(out.compare(before.size(), h.limit, Blob(0, h.limit)) == 0);
    // One byte more: refused as a whole, the caller's bytes as they were.
    out = before;
    EXPECT_EQ(h.call("/blob/" + std::to_string(h.limit + 1), &out), h.refused);
    EXPECT_EQ(out, before);
    // An answer without end ends at the bound, not at the time-out.
    out = before;
    EXPECT_EQ(h.call("/endless", &out), h.refused);
    EXPECT_EQ(out, before);
  }
}

TEST_F(AnswerBoundsTest, HeaderLinesBeyondTheBoundFailEveryKindOfRequest) {
  // About 32 KiB of header lines pass, about 100 KiB do not (libcurl's own
  // limits lie far above: 100 KiB a line, 300 KiB in all where it has one).
  const std::string small = "/blob/1000?pad=32768", large = "/blob/1000?pad=102400";
  static_assert(net::kMaxHeaderBytes > 32768 + 1024 && net::kMaxHeaderBytes < 102400);

  std::string body;
  EXPECT_EQ(net::HttpGet(Services().http_url16(small), &body), 0);
  EXPECT_EQ(body, Blob(0, 1000));
  EXPECT_EQ(net::HttpGet(Services().http_url16(large), &body), CURLE_WRITE_ERROR);
  EXPECT_EQ(net::HttpPostBinary(Services().http_url16(large), "x", 1, &body), 0);

  net::CDownloadFile file(scratch_.Path(u"padded.bin"));
  EXPECT_EQ(net::TransferToFile(&file, Services().http_url16(small), 30), 0);
  EXPECT_EQ(net::TransferToFile(&file, Services().http_url16(large), 30), CURLE_WRITE_ERROR);

  // The length query: its header text is what it keeps.
  std::string headers;
  EXPECT_EQ(net::QueryResponseHeaders(Services().http_url16(small), &headers), 0);
  EXPECT_GT(headers.size(), 32768u);
  EXPECT_LE(headers.size(), net::kMaxHeaderBytes);
  EXPECT_EQ(net::QueryResponseHeaders(Services().http_url16(large), &headers), CURLE_WRITE_ERROR);
  EXPECT_EQ(headers, "");
  net::KCurlDownloadContext context;
  context.url = Services().http_url16(large);
  context.localPath = scratch_.Path(u"f.bin");
  context.curlExecuter = curl_easy_init();
  int code = 0;
  EXPECT_EQ(net::KCurlDownloader::GetDownloadFileLength(context, &code), net::kDownloadQueryFailed);
  EXPECT_EQ(code, CURLE_WRITE_ERROR);
  // One resumed attempt on its own.
  ASSERT_TRUE(context.file.Open(context.localPath, platform::File::Access::ReadWrite,
                                platform::File::Disposition::CreateAlways,
                                platform::File::kShareRead) == 0);
  int response = 0;
  EXPECT_EQ(net::KCurlDownloader::ExecuteDownload(context, &response), CURLE_WRITE_ERROR);
  EXPECT_EQ(context.currentSize, 0);
  context.url = Services().http_url16(small);
  EXPECT_EQ(net::KCurlDownloader::ExecuteDownload(context, &response), CURLE_OK)
      << "the budget starts afresh with every attempt";
  EXPECT_EQ(context.currentSize, 1000);
  context.file.Close();
  curl_easy_cleanup(context.curlExecuter);
}

TEST_F(AnswerBoundsTest, RedirectsEndAfterTen) {
  // n hops of 302, then /status/200?body=arrived.
  auto hops = [](int n) {
    return "/redirect/302?n=" + std::to_string(n) + "&to=%2Fstatus%2F200%3Fbody%3Darrived";
  };
  static_assert(net::kMaxRedirects == 10);
  for (int n : {10, 11, 50}) {
    SCOPED_TRACE(n);
    const int expected = n <= 10 ? 0 : CURLE_TOO_MANY_REDIRECTS;
    std::string body;
    EXPECT_EQ(net::HttpGet(Services().http_url16(hops(n)), &body), expected);
    EXPECT_EQ(body, n <= 10 ? "arrived" : "");
    EXPECT_EQ(net::HttpGetJson(Services().http_url16(hops(n)), &body), expected);
    net::CDownloadFile file(scratch_.Path(u"r.bin"));
    EXPECT_EQ(net::TransferToFile(&file, Services().http_url16(hops(n)), 30), expected);
  }
}

TEST_F(AnswerBoundsTest, DocumentsAskedForOverHttpsAreNotTakenFromPlainHttp) {
  const std::string ca = testsupport::LocalServices::ca_file();
  net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
  std::string body;
  const std::string plain = Services().http_url("/status/200?body=plain");
  const std::string secure = Services().https_url("/status/200?body=secure");
  auto via = [](const std::string& to) {
    std::string encoded;
    for (unsigned char c : to) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
    return Services().https_url16("/redirect/302?to=" + encoded);
  };
  EXPECT_EQ(net::HttpGet(via(plain), &body), CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(body, "");
  EXPECT_EQ(net::HttpGetJson(via(plain), &body), CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(net::HttpGet(via(secure), &body), 0);
  EXPECT_EQ(body, "secure");
  // From plain HTTP anywhere, as before.
  EXPECT_EQ(
      net::HttpGet(Services().http_url16("/redirect/302?to=%2Fstatus%2F200%3Fbody%3Dx"), &body), 0);
  EXPECT_EQ(body, "x");
}

TEST_F(AnswerBoundsTest, DirectRequestsIgnoreAProxyNamedInTheEnvironment) {
  // Port 1 on loopback refuses connections: a request that used this proxy
  // would fail with 7.
  const char* dead = "http://127.0.0.1:1";
  nettest::ScopedEnv http("http_proxy", dead), https("https_proxy", dead), all("ALL_PROXY", dead);
  const std::string ca = testsupport::LocalServices::ca_file();
  net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
  {
    // The environment is in effect: a handle left to libcurl's defaults
    // takes the proxy.
    CURL* plain = curl_easy_init();
    const std::string url = Services().http_url("/status/200");
    curl_easy_setopt(plain, CURLOPT_URL, url.c_str());
    curl_easy_setopt(plain, CURLOPT_NOBODY, 1L);
    EXPECT_EQ(curl_easy_perform(plain), CURLE_COULDNT_CONNECT);
    curl_easy_cleanup(plain);
  }
  std::string body;
  EXPECT_EQ(net::HttpGet(Services().http_url16("/status/200?body=a"), &body), 0);
  EXPECT_EQ(net::HttpGetJson(Services().https_url16("/status/200?body=b"), &body), 0);
  EXPECT_EQ(body, "b");
  EXPECT_EQ(net::HttpPostForm(Services().http_url16("/status/200"), "a", 1, &body), 0);
  EXPECT_EQ(net::HttpPostFormAs(Services().https_url16("/status/200"), "a", 1, &body, {}), 0);
  EXPECT_EQ(net::HttpPostBinary(Services().http_url16("/status/200"), "a", 1, &body), 200);
  EXPECT_EQ(net::HttpPostHeaders(Services().https_url16("/status/200"), {}, &body), 200);

  net::CDownloadFile file(scratch_.Path(u"e.bin"));
  EXPECT_EQ(net::TransferToFile(&file, Services().http_url16("/blob/5000"), 30), 0);
  nettest::ShortTimings timings(10, 2);
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(Services().http_url16("/blob/5000"), scratch_.Path(u"k.bin"),
                                &result, nullptr),
            net::kDownloadOk)
      << "the length query and the attempts";
  EXPECT_EQ(result, 200);
}

// Callbacks of the caller's objects that throw.
class ThrowingProgress : public net::IDownloadCallback {
 public:
  int OnProgress(int64_t, double, int) override { throw std::runtime_error("progress"); }
  void SetPartCount(int) override {}
  void SetPartIndex(int) override {}
};

class ThrowingFile : public net::IVelmoWebFile {
 public:
  int Open() override { return net::kOk; }
  int Seek(int64_t) override { return net::kOk; }
  int Write(const void*, size_t) override { throw std::bad_alloc(); }
  int Close() override { return net::kOk; }
  int Progress(double) override { return 0; }
};

TEST_F(AnswerBoundsTest, AnExceptionInACallbackFailsTheTransferAndGoesNoFurther) {
  ThrowingFile throwing_file;
  EXPECT_EQ(net::TransferToFile(&throwing_file, Services().http_url16("/blob/5000"), 30),
            CURLE_WRITE_ERROR);
  ThrowingProgress throwing_progress;
  net::CDownloadFile file(scratch_.Path(u"p.bin"), &throwing_progress);
  EXPECT_EQ(net::TransferToFile(&file, Services().http_url16("/blob/5000"), 30),
            CURLE_ABORTED_BY_CALLBACK);
  nettest::ShortTimings timings(10, 2);
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(Services().http_url16("/blob/5000"), scratch_.Path(u"q.bin"),
                                &result, &throwing_progress),
            net::kDownloadGaveUp);
  EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace
