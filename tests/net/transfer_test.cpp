// The transfer engine against the local server: sliced and resumed
// downloads, the server's odd answers, redirects, HTTPS.
#include "net/transfer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "net/http_request.h"
#include "platform/file.h"
#include "support/net_support.h"
#include "support/scratch.h"
#include "support/services.h"

namespace {

using nettest::Blob;
using testsupport::Services;

std::string ReadAll(const std::u16string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    const std::string ca = testsupport::LocalServices::ca_file();
    net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
  }
  testsupport::Scratch scratch_;
};

TEST_F(TransferTest, SlicedDownloadResumesByteExactWithoutPausesAfterTimeouts) {
  // 300 kB at 100 kB/s in 1-second slices: three or four slices, each
  // resuming where the file ends.
  nettest::ShortTimings timings(1, 20);
  nettest::LogCapture log;
  nettest::ProgressRecorder progress;
  const std::u16string path = scratch_.Path(u"dl\\sub\\file.bin");
  int result = -1;
  net::KCurlDownloader downloader;
  ASSERT_EQ(downloader.Download(Services().http_url16("/blob/300000?rate=100000"), path, &result,
                                &progress),
            net::kDownloadOk);
  EXPECT_EQ(result, 206);
  EXPECT_EQ(ReadAll(path), Blob(0, 300000));
  EXPECT_EQ(progress.last_total, 300000);
  EXPECT_FALSE(progress.bad_value);

  auto attempts = log.Matching("DownloadControl -- ExE CurlCode = ");
  ASSERT_GE(attempts.size(), 3u);
  long long previous = -1;
  for (size_t i = 0; i < attempts.size(); ++i) {
    int code = -1, count = 0, response = 0;
    long long size = 0;
    ASSERT_EQ(
        sscanf(attempts[i].c_str(),
               "DownloadControl -- ExE CurlCode = %d, Count = %d, CurrentSize = %lld, ResCode = %d",
               &code, &count, &size, &response),
        4)
        << attempts[i];
    EXPECT_EQ(count, int(i + 1));
    EXPECT_GT(size, previous) << "every slice adds bytes";
    previous = size;
    EXPECT_EQ(code, i + 1 < attempts.size() ? 28 : 0) << attempts[i];
  }
  EXPECT_EQ(previous, 300000);
  EXPECT_EQ(nettest::ShortTimings::Pauses(), 0) << "a timed-out slice is resumed at once";
  EXPECT_EQ(log.Matching("DownloadControl -- End HRESULT = 0, Count = ").size(), 1u);
}

TEST_F(TransferTest, FailedAttemptsEndWithGaveUp) {
  struct Case {
    const char* name;
    std::string url;
    bool abort;
    int result;
  } cases[] = {
      // Ranges ignored: the resumed attempt is refused by libcurl (33).
      {"ignores ranges", "/blob/300000?rate=100000&norange=1", false, 33},
      // An error answer without a body, every time.
      {"404 without body", "/status/404", false, 404},
      // The callback asks to stop at once.
      {"callback aborts", "/blob/300000", true, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::ShortTimings timings(1, 4);
    nettest::ProgressRecorder progress;
    progress.abort = c.abort;
    int result = 0;
    net::KCurlDownloader downloader;
    EXPECT_EQ(downloader.Download(Services().http_url16(c.url), scratch_.Path(u"f.bin"), &result,
                                  &progress),
              net::kDownloadGaveUp);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(TransferTest, PausesOnlyAfterAttemptsThatDidNotTimeOut) {
  nettest::ShortTimings timings(1, 5);
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(Services().http_url16("/status/404"), scratch_.Path(u"f.bin"),
                                &result, nullptr),
            net::kDownloadGaveUp);
  EXPECT_EQ(nettest::ShortTimings::Pauses(), 5);
}

TEST_F(TransferTest, ErrorPagesAreNotWrittenIntoTheFile) {
  nettest::ShortTimings timings(1, 2);
  const std::u16string path = scratch_.Path(u"f.bin");
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(Services().http_url16("/status/404?body=not%20here"), path, &result,
                                nullptr),
            net::kDownloadGaveUp);
  EXPECT_EQ(result, 404);
  EXPECT_EQ(ReadAll(path), "");
}

TEST_F(TransferTest, MissingContentLengthLeavesAnExistingFileAlone) {
  const std::u16string path = scratch_.WriteFile(u"keep.bin", "earlier download");
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(
      downloader.Download(Services().http_url16("/blob/1000?nolength=1"), path, &result, nullptr),
      net::kDownloadNoLength);
  EXPECT_EQ(ReadAll(path), "earlier download");
}

TEST_F(TransferTest, InvalidRequestsAndUnreachableServers) {
  net::KCurlDownloader downloader;
  int result = 0;
  EXPECT_EQ(downloader.Download(u"", scratch_.Path(u"f.bin"), &result, nullptr),
            net::kDownloadInvalid);
  EXPECT_EQ(downloader.Download(Services().http_url16("/blob/10"), u"", &result, nullptr),
            net::kDownloadInvalid);
  // Port 1 on loopback refuses: the length query fails.
  EXPECT_EQ(downloader.Download(u"http://127.0.0.1:1/x", scratch_.Path(u"f.bin"), &result, nullptr),
            net::kDownloadQueryFailed);
}

TEST_F(TransferTest, LengthQueryReadsSizesBeyondTwoGigabytes) {
  net::KCurlDownloadContext context;
  context.url = Services().http_url16("/blob/3221225472");
  context.localPath = scratch_.Path(u"big.bin");
  context.curlExecuter = curl_easy_init();
  int code = -1;
  EXPECT_EQ(net::KCurlDownloader::GetDownloadFileLength(context, &code), 0);
  EXPECT_EQ(context.totalLength, 3221225472LL);
  curl_easy_cleanup(context.curlExecuter);
}

TEST(FindContentLength, FirstNamedLineWinsWhateverItsCase) {
  struct Case {
    const char16_t* headers;
    const char16_t* length;
  } cases[] = {
      {u"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", u"42"},
      {u"HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh:\t 17  \r\n", u"17"},
      {u"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 9\r\n",
       u"0"},
      {u"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\nContent-Type: text/plain\r\n", u""},
      {u"HTTP/1.1 200 OK\r\nContent-Length:\r\nContent-Length: 8\r\n", u"8"},
      {u"HTTP/1.1 200 OK\r\nContent-Length:   \r\n", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::FindContentLength(c.headers), c.length) << cf::text::ToUtf8(c.headers);
  }
}

TEST_F(TransferTest, StreamedTransferFollowsRedirectsAndReportsProgress) {
  nettest::ProgressRecorder progress;
  net::CDownloadFile file(scratch_.Path(u"a\\b\\c.bin"), &progress);
  file.set_total_length(200000);
  const std::string target = Services().http_url("/blob/200000");
  EXPECT_EQ(net::TransferToFile(&file, Services().http_url16("/redirect/302?n=3&to=" + target), 30),
            0);
  EXPECT_EQ(ReadAll(file.local_path()), Blob(0, 200000));
  EXPECT_EQ(progress.last_total, 200000);
  EXPECT_DOUBLE_EQ(progress.max_fraction, 1.0);
}

TEST_F(TransferTest, StreamedTransferReturnsTheFinalStatus) {
  struct Case {
    std::string url;
    int result;
  } cases[] = {
      {"/redirect/302?to=" + Services().http_url("/status/304"), 304},
      {"/status/206?body=part", 206},
      {"/status/404?body=missing", 404},
  };
  for (const auto& c : cases) {
    net::CDownloadFile file(scratch_.Path(u"s.bin"));
    EXPECT_EQ(net::TransferToFile(&file, Services().http_url16(c.url), 30), c.result) << c.url;
  }
  nettest::ProgressRecorder abort;
  abort.abort = true;
  net::CDownloadFile file(scratch_.Path(u"s.bin"), &abort);
  EXPECT_EQ(net::TransferToFile(&file, Services().http_url16("/blob/100000"), 30), 42);
}

TEST_F(TransferTest, HttpsIsVerifiedAgainstTheTrustedAuthority) {
  net::CDownloadFile file(scratch_.Path(u"tls.bin"));
  EXPECT_EQ(net::TransferToFile(&file, Services().https_url16("/blob/5000"), 30), 0);
  EXPECT_EQ(ReadAll(file.local_path()), Blob(0, 5000));
  // A server whose certificate no trusted authority issued is refused.
  if (!Services().untrusted_url16("/blob/5000").empty()) {
    EXPECT_EQ(net::TransferToFile(&file, Services().untrusted_url16("/blob/5000"), 30),
              CURLE_PEER_FAILED_VERIFICATION);
  }
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(Services().https_url16("/blob/5000"), scratch_.Path(u"tls2.bin"),
                                &result, nullptr),
            net::kDownloadOk);
  EXPECT_EQ(ReadAll(scratch_.Path(u"tls2.bin")), Blob(0, 5000));
}

}  // namespace
