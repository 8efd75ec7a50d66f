// The engine's single-file download against the local server, on both
// platforms: the file arrives whole with progress against its length and
// replaces an existing file; a failed one leaves the existing file alone.
#include "engine/package_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "net/curl_support.h"
#include "net/http_request.h"
#include "platform/file.h"
#include "support/net_support.h"
#include "support/scratch.h"
#include "support/services.h"

namespace engine {
namespace {

using testsupport::Services;

std::string ReadAll(const std::u16string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

class DownloadToFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    const std::string ca = testsupport::LocalServices::ca_file();
    net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
  }
  testsupport::Scratch scratch_;
};

TEST_F(DownloadToFileTest, FileArrivesAndReplacesAnOldOne) {
  if (Services().root_dir().empty()) GTEST_SKIP() << "no ZENTREL_SERVICES_ROOT";
  const std::string body(70000, 'p');
  std::ofstream(Services().root_dir() + "/loader_package.bin", std::ios::binary) << body;
  const std::u16string path = scratch_.WriteFile(u"pkg.exe", "an older, longer download......");
  nettest::ProgressRecorder progress;
  int code = -1;
  EXPECT_EQ(
      DownloadToFile(Services().http_url16("/files/loader_package.bin"), path, &code, &progress, 0),
      0);
  EXPECT_EQ(code, -1) << "a success leaves the transfer code alone";
  EXPECT_EQ(ReadAll(path), body);
  // Progress is told against the length learned before the transfer.
  EXPECT_GT(progress.calls, 0);
  EXPECT_EQ(progress.last_total, 70000);
  EXPECT_FALSE(progress.bad_value);

  // Missing folders on the way are made.
  const std::u16string deeper = scratch_.Path(u"a\\b\\pkg.exe");
  EXPECT_EQ(DownloadToFile(Services().http_url16("/blob/1000"), deeper, &code, nullptr, 30), 0);
  EXPECT_EQ(platform::FileSize(deeper), 1000);
}

// Whatever fails leaves the file that was at the target byte for byte, and
// no temporary file beside it.
TEST_F(DownloadToFileTest, FailuresLeaveTheEarlierFileAsItWas) {
  const std::string earlier = "the packet's own picture, kept";
  const std::u16string path = scratch_.WriteFile(u"100.png", earlier);
  const std::string https_to_http =
      "/redirect/302?to=" + Services().http_url("/blob/1000");  // from the HTTPS listener
  struct Case {
    const char* what;
    std::u16string url;
    int timeout;
    bool refuse;  // the caller's check refuses the bytes
    int result;
    int code;
  };
  const Case cases[] = {
      {"not found", Services().http_url16("/status/404"), 0, false, kDownloadFailed, 404},
      {"cut off by its time limit mid-way", Services().http_url16("/blob/100000?rate=20000"), 1,
       false, kDownloadFailed, 28},
      {"complete, refused by the caller", Services().http_url16("/blob/1000"), 0, true,
       kDownloadRejected, 0},
      {"an HTTPS download redirected to plain HTTP", Services().https_url16(https_to_http), 0,
       false, kDownloadFailed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int code = 0;
    std::function<bool(std::u16string_view)> accept;
    if (c.refuse) accept = [](std::u16string_view) { return false; };
    EXPECT_EQ(DownloadToFile(c.url, path, &code, nullptr, c.timeout, accept), c.result);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ReadAll(path), earlier);
    EXPECT_EQ(platform::ListDirectory(scratch_.dir()).size(), 1u) << "a temporary file is left";
  }

  int code = 0;
  EXPECT_EQ(DownloadToFile(u"", path, &code, nullptr, 0), kDownloadNoTarget);
  EXPECT_EQ(DownloadToFile(Services().http_url16("/blob/10"), u"", &code, nullptr, 0),
            kDownloadNoTarget);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace engine
