// Transfers onto a simulated disk that fills up.
#include <gtest/gtest.h>

#include "net/transfer.h"
#include "platform/file.h"
#include "support/net_support.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"

namespace {

TEST(TransferSim, AFullDiskStopsTheSlicedDownload) {
  REQUIRE_LOCAL_SERVICES();
  // No file on D: may pass 50,000 bytes.
  testsupport::sim::MachineBuilder builder;
  builder.Drive('D', "fixed", 1ull << 30);
  Json::Value drives = builder.description()["drives"];
  for (auto& d : drives) {
    if (d["letter"].asString() == "D") d["file_size_limit"] = 50000;
  }
  builder.Set("drives", drives);
  testsupport::sim::TestMachine machine(builder);

  nettest::ShortTimings timings(5, 10);
  nettest::LogCapture log;
  int result = 0;
  net::KCurlDownloader downloader;
  EXPECT_EQ(downloader.Download(testsupport::Services().http_url16("/blob/200000"),
                                u"D:\\dl\\big.bin", &result, nullptr),
            net::kDownloadWriteFailed);
  EXPECT_EQ(result, CURLE_WRITE_ERROR);
  // One attempt, and the count only holds what reached the file.
  auto attempts = log.Matching("DownloadControl -- ExE CurlCode = ");
  ASSERT_EQ(attempts.size(), 1u);
  long long size = -1;
  sscanf(attempts[0].c_str(),
         "DownloadControl -- ExE CurlCode = %*d, Count = %*d, CurrentSize = %lld", &size);
  EXPECT_LE(size, 50000);
  EXPECT_EQ(platform::FileSize(u"D:\\dl\\big.bin"), size);
}

}  // namespace
