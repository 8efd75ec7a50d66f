// The request heads as they travel on the wire, line by line and in order:
// the streamed transfer, the length query, the resumed attempts and the
// request helpers, recorded between the client and the local server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/http_request.h"
#include "net/transfer.h"
#include "support/net_support.h"
#include "support/scratch.h"
#include "support/services.h"
#include "support/wire_recorder.h"

namespace {

using testsupport::Services;
using Lines = std::vector<std::string>;

class WireLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    recorder_ = std::make_unique<testsupport::WireRecorder>(Services().http_url(""));
    ASSERT_TRUE(recorder_->ok()) << recorder_->problem();
  }
  std::string HostLine() const { return "Host: " + recorder_->host(); }

  testsupport::Scratch scratch_;  // a machine without a proxy
  std::unique_ptr<testsupport::WireRecorder> recorder_;
};

TEST_F(WireLinesTest, StreamedTransferAndLengthQuerySendTheirThreeLinesInOrder) {
  net::CDownloadFile file(scratch_.Path(u"w.bin"));
  ASSERT_EQ(net::TransferToFile(&file, recorder_->url16("/blob/1000"), 30), 0);
  std::string headers;
  ASSERT_EQ(net::QueryResponseHeaders(recorder_->url16("/blob/1000"), &headers), 0);
  const std::vector<Lines> expected = {
      {"GET /blob/1000 HTTP/1.1", HostLine(), "Content-Type: application/octet-stream",
       "User-Agent: Mozilla/4.0", "Accept: */*"},
      {"HEAD /blob/1000 HTTP/1.1", HostLine(), "Content-Type: application/octet-stream",
       "User-Agent: Mozilla/4.0", "Accept: */*"},
  };
  EXPECT_EQ(recorder_->Heads(), expected);
}

TEST_F(WireLinesTest, ResumedAttemptsSendOnlyLibcurlsOwnLinesAndTheirRange) {
  // 300 kB at 100 kB/s in 1-second slices: several attempts, each resuming
  // where the file ends.
  nettest::ShortTimings timings(1, 20);
  nettest::LogCapture log;
  int result = 0;
  net::KCurlDownloader downloader;
  const std::string path = "/blob/300000?rate=100000";
  ASSERT_EQ(downloader.Download(recorder_->url16(path), scratch_.Path(u"r.bin"), &result, nullptr),
            net::kDownloadOk);

  // Where each attempt began: 0, then the size after the attempt before.
  std::vector<long long> starts = {0};
  for (const auto& line : log.Matching("DownloadControl -- ExE CurlCode = ")) {
    int code = 0, count = 0, response = 0;
    long long size = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "DownloadControl -- ExE CurlCode = %d, Count = %d, CurrentSize = %lld, "
                          "ResCode = %d",
                          &code, &count, &size, &response),
              4);
    starts.push_back(size);
  }
  starts.pop_back();  // the size after the last attempt
  ASSERT_GE(starts.size(), 2u) << "the download took more than one attempt";

  std::vector<Lines> expected = {{"HEAD " + path + " HTTP/1.1", HostLine(),
                                  "Content-Type: application/octet-stream",
                                  "User-Agent: Mozilla/4.0", "Accept: */*"}};
  for (long long start : starts) {
    Lines head = {"GET " + path + " HTTP/1.1", HostLine()};
    if (start > 0) head.push_back("Range: bytes=" + std::to_string(start) + "-");
    head.push_back("Accept: */*");  // libcurl's own, as no line of ours names one
    expected.push_back(head);
  }
  EXPECT_EQ(recorder_->Heads(), expected);
}

TEST_F(WireLinesTest, RequestHelpersSendTheirLinesInOrder) {
  struct Case {
    const char* name;
    std::function<void()> call;
    Lines head;  // Content-Length left out: libcurl adds it to posts
  } cases[] = {
      {"HttpGet",
       [&] {
         std::string out;
         net::HttpGet(recorder_->url16("/echo"), &out);
       },
       {"GET /echo HTTP/1.1", HostLine(), "Content-Type: application/octet-stream",
        "User-Agent: Mozilla/4.0", "Accept: */*"}},
      {"HttpGetJson",
       [&] {
         std::string out;
         net::HttpGetJson(recorder_->url16("/echo"), &out);
       },
       {"GET /echo HTTP/1.1", HostLine(), "Content-Type: application/json",
        "User-Agent: Mozilla/4.0", "Accept: */*"}},
      {"HttpPostForm",
       [&] {
         std::string out;
         net::HttpPostForm(recorder_->url16("/echo"), "a=1", 3, &out);
       },
       {"POST /echo HTTP/1.1", HostLine(), "Content-Type: application/x-www-form-urlencoded",
        "User-Agent: Mozilla/4.0", "Accept: */*"}},
      {"HttpPostFormAs",
       [&] {
         std::string out;
         net::HttpPostFormAs(recorder_->url16("/echo"), "{}", 2, &out,
                             "Content-Type: application/json");
       },
       {"POST /echo HTTP/1.1", HostLine(), "Content-Type: application/json",
        "User-Agent: Mozilla/4.0", "Accept: */*"}},
      {"HttpPostBinary",
       [&] {
         std::string out;
         net::HttpPostBinary(recorder_->url16("/echo"), "\x01", 1, &out);
       },
       {"POST /echo HTTP/1.1", HostLine(), "Accept: */*", "Content-Type: application/octet-stream",
        "User-Agent: Mozilla/4.0"}},
      {"HttpPostHeaders",
       [&] {
         std::string out;
         // As the city lookup calls it: the caller's lines name the type.
         net::HttpPostHeaders(recorder_->url16("/echo"), {"Content-Type: text/plain", "X-One: 1"},
                              &out);
       },
       {"POST /echo HTTP/1.1", HostLine(), "Accept: */*", "User-Agent: Mozilla/4.0",
        "Content-Type: text/plain", "X-One: 1"}},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    const auto heads = recorder_->Heads();
    ASSERT_EQ(heads.size(), seen + 1);
    Lines head;
    for (const auto& line : heads[seen])
      if (line.rfind("Content-Length:", 0) != 0) head.push_back(line);
    EXPECT_EQ(head, c.head);
    ++seen;
  }
}

}  // namespace
