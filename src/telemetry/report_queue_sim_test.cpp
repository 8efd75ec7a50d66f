// The report queue against the local collector.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <thread>
#include <vector>

#include "base/text.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "support/sim/telemetry_tool.h"
#include "telemetry/install_report.h"
#include "telemetry/report_identity.h"
#include "telemetry/report_queue.h"

namespace KSemReport {
namespace {

using namespace std::chrono_literals;

// Uploads as the queue does; the test sees when the worker let go of it.
class Upload : public ReportHelper::_CallBack {
 public:
  int OnItem(int, const Zentrel::KUIInfoReport& item) override { return item.SendReport(); }
};

// The actions of the UI records with this idex, in the order stored.
std::vector<uint32_t> StoredActions(const std::string& idex) {
  const testsupport::ToolRun run =
      testsupport::RunTelemetryTool({testsupport::Services().collector_store()});
  std::vector<uint32_t> actions;
  for (const Json::Value& line : run.lines) {
    if (line["blocks"][1]["name"].asString() != "ui_info") continue;
    if (line["blocks"][0]["fields"]["idex"].asString() != idex) continue;
    EXPECT_TRUE(line["ok"].asBool()) << line.toStyledString();
    EXPECT_EQ(line["blocks"][1]["fields"]["value"].asUInt(), 2u);
    actions.push_back(line["blocks"][1]["fields"]["action"].asUInt());
  }
  return actions;
}

void UseIdentity(const std::u16string& idex) {
  telemetry::ReportIdentity identity;
  identity.companyId = u"233";
  identity.trynoId = u"716";
  identity.kid = u"1";
  identity.idex = idex;
  identity.did = u"0123456789ABCDEF0123456789ABCDEF";
  telemetry::SetProcessReportIdentity(identity);
}

TEST(ReportQueueCollector, EventsArriveInTheOrderReported) {
  REQUIRE_LOCAL_SERVICES();
  testsupport::sim::TestMachine machine;
  UseIdentity(u"5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E01");
  telemetry::SetCollectorBase(testsupport::Services().http_url16(""));
  ReportHelper helper;
  helper.Begin();
  for (int action : {4, 5, 6, 7, 8, 9, 11, 4, 5, 6}) EXPECT_TRUE(helper.Report(action, 2));
  helper.End();
  telemetry::SetCollectorBase(u"");
  telemetry::SetProcessReportIdentity({});
  EXPECT_EQ(StoredActions("5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E01"),
            (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 11, 4, 5, 6}));
}

// Five uploads of 2 s each against a grace period of 3 s: the stop
// returns after the grace period, the worker finishes the upload in hand and
// drops the rest.
TEST(ReportQueueCollector, StopReturnsAfterTheGracePeriodWhileTheCollectorStalls) {
  REQUIRE_LOCAL_SERVICES();
  testsupport::sim::TestMachine machine;
  UseIdentity(u"5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E02");
  telemetry::SetCollectorBase(testsupport::Services().http_url16("/answer/stall-2000"));
  auto upload = std::make_shared<Upload>();
  {
    ReportHelper helper;
    helper.callback = upload;
    helper.Begin();
    for (int action = 1; action <= 5; ++action) ASSERT_TRUE(helper.Report(action, 2));
    const auto before = std::chrono::steady_clock::now();
    helper.End();
    // A bound, not a speed: 3 s of grace, never the 10 s of all uploads.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 8000ms);
    EXPECT_FALSE(helper.running());
  }
  for (int i = 0; i < 1000 && upload.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(upload.use_count(), 1);
  telemetry::SetCollectorBase(u"");
  telemetry::SetProcessReportIdentity({});
  const std::vector<uint32_t> stored = StoredActions("5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E02");
  EXPECT_GE(stored.size(), 1u);
  EXPECT_LE(stored.size(), 3u);
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], i + 1);
}

}  // namespace
}  // namespace KSemReport
