// The engine's single-file download against the local server, on both
// platforms: the file arrives whole with progress against its length, a
// failed transfer leaves nothing behind, an existing file is replaced.
#include "engine/package_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/curl_support.h"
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
  void SetUp() override { REQUIRE_LOCAL_SERVICES(); }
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

TEST_F(DownloadToFileTest, FailuresLeaveNoFile) {
  const std::u16string path = scratch_.WriteFile(u"pkg.exe", "old");
  int code = 0;
  EXPECT_EQ(DownloadToFile(Services().http_url16("/status/404"), path, &code, nullptr, 0),
            kDownloadFailed);
  EXPECT_EQ(code, 404);
  EXPECT_FALSE(platform::FileExists(path));

  // A transfer cut off by its time limit, part of the file written.
  scratch_.WriteFile(u"pkg.exe", "old");
  code = 0;
  EXPECT_EQ(
      DownloadToFile(Services().http_url16("/blob/100000?rate=20000"), path, &code, nullptr, 1),
      kDownloadFailed);
  EXPECT_EQ(code, 28);  // libcurl's operation time-out
  EXPECT_FALSE(platform::FileExists(path));

  code = 0;
  EXPECT_EQ(DownloadToFile(u"", path, &code, nullptr, 0), kDownloadNoTarget);
  EXPECT_EQ(DownloadToFile(Services().http_url16("/blob/10"), u"", &code, nullptr, 0),
            kDownloadNoTarget);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace engine
