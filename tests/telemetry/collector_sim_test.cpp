// Every report of the catalogue goes to the local collector, and comes back
// out of the collector's store through zentrel-telemetry with the values sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "support/scratch.h"
#include "support/services.h"
#include "support/sim/telemetry_tool.h"
#include "telemetry/info_reports.h"
#include "telemetry/install_report.h"
#include "telemetry/zentrel_report.h"

namespace telemetry {
namespace {

TEST(Collector, EveryReportReadsBackFromTheStore) {
  REQUIRE_LOCAL_SERVICES();
  ASSERT_FALSE(testsupport::Services().collector_store().empty());
  testsupport::Scratch scratch;
  SetCollectorBase(testsupport::Services().http_url16(""));
  SetClockForTesting([] { return int64_t{1700000000}; });

  // This run's records carry its own idex, so other records in the store
  // do not count.
  char idex[40];
  std::snprintf(idex, sizeof idex, "%08X00000000000000000000%04X",
                static_cast<unsigned>(::getpid()), 0xABCD);
  const std::u16string idex16(idex, idex + 32);

  Zentrel::ZentrelReport report;
  report.identity = {u"233", u"716", u"1", idex16, u"{\"vorel\":1,\"zembo\":0}", u"D1D2"};
  report.osVersionCode = 100;
  report.scene = 2;
  EXPECT_EQ(report.ReportStage(3, 1, 2, 9, u"下载完成"), kSendOk);
  EXPECT_EQ(report.ReportCheck(30, 0, 5, 6, u"vm"), kSendOk);
  EXPECT_EQ(report.ReportPair(1, 0), kSendOk);
  EXPECT_EQ(report.ReportText(u"文本", 8, 1, 2), kSendOk);
  EXPECT_EQ(report.ReportDetail(4, u"名称", u"setup.exe", 1, 12, 1, 0), kSendOk);

  Zentrel::KProcessInfoReport process;
  process.idex = idex16;
  process.companyId = 233;
  process.trynoId = 716;
  process.ancestors[0] = {u"explorer.exe", u"0123456789ABCDEF0123456789ABCDEF"};
  EXPECT_EQ(process.SendReport(), kSendOk);
  Zentrel::KUpdateInfoReport update;
  update.idex = idex16;
  update.first = 1;
  update.second = 2;
  update.third = 3;
  EXPECT_EQ(update.SendReport(), kSendOk);
  Zentrel::OcpcInfoReport ocpc;
  ocpc.idex = idex16;
  ocpc.stage = 2;
  EXPECT_EQ(ocpc.SendReport(), kSendOk);
  Zentrel::KDumpInfoReport dump;
  dump.idex = idex16;
  dump.did = u"D1D2";
  dump.moduleName = u"zentrel.exe";
  dump.exceptionCode = 0xC0000005;
  dump.uptimeSeconds = 12;
  EXPECT_EQ(dump.SendReport(), kSendOk);
  Zentrel::KUIInfoReport ui;
  ui.idex = idex16;
  ui.companyId = u"233";
  ui.trynoId = u"716";
  ui.kid = u"1";
  ui.flagD = 1;
  ui.action = 7;
  ui.value = 2;
  EXPECT_EQ(ui.SendReport(), kSendOk);
  SetClockForTesting(nullptr);
  SetCollectorBase(u"");

  const testsupport::ToolRun run =
      testsupport::RunTelemetryTool({testsupport::Services().collector_store()});
  // Other tests of this process may have stored records that do not decode
  // (exit code 1); this test's own must all decode.
  ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
  std::map<std::string, Json::Value> mine;  // by table name
  for (const Json::Value& line : run.lines) {
    const Json::Value& pub = line["blocks"][0]["fields"];
    if (pub["idex"].asString() != idex) continue;
    ASSERT_TRUE(line["ok"].asBool()) << line.toStyledString();
    EXPECT_EQ(pub["time"].asUInt(), 1700000000u);
    EXPECT_EQ(pub["productKey"].asString(), "w7rtk2mq9bpzv4xh1cjd6gfa3une");
    mine[line["blocks"][1]["name"].asString()] = line["blocks"][1]["fields"];
    mine[line["blocks"][1]["name"].asString()]["_companyId"] = pub["companyId"];
  }
  ASSERT_EQ(mine.size(), 10u);

  const struct {
    const char* table;
    const char* field;
    Json::Value expected;
  } cases[] = {
      {"stage", "event", 3},
      {"stage", "detail", 9},
      {"stage", "scene", 2},
      {"stage", "osVersionCode", 100},
      {"stage", "text", "下载完成"},
      {"stage", "zero4", "0"},
      {"stage", "_companyId", 233},
      {"check", "kind", 30},
      // Checks carry the machine's products as they are now, not the
      // identity's older text.
      {"check", "installedProducts", "{\"vorel\":0,\"zembo\":0}"},
      {"check", "text", "vm"},
      {"pair", "first", 1},
      {"pair", "second", 0},
      {"text", "text", "文本"},
      {"text", "fixed1", 1},
      {"detail", "name", "名称"},
      {"detail", "number", "12"},
      {"detail", "fixed100", 100},
      {"process_info", "parentName", "explorer.exe"},
      {"process_info", "grandparentName", ""},
      {"process_info", "trynoId", 716},
      {"process_info", "_companyId", 0},
      {"update_info", "third", 3},
      {"ocpc_info", "stage", 2},
      {"ocpc_info", "text", "1"},
      {"dump_info", "exceptionCode", 0xC0000005u},
      {"dump_info", "moduleName", "zentrel.exe"},
      {"dump_info", "uptimeSeconds", 12},
      {"ui_info", "flagD", 1},
      {"ui_info", "flagA", 0},
      {"ui_info", "action", 7},
      {"ui_info", "level", 7},
      {"ui_info", "_companyId", 233},
  };
  // The store keeps every block as a row of its table, for queries by number.
  const std::string query = "sqlite3 '" + testsupport::Services().collector_store() +
                            "' \"SELECT fields FROM blocks WHERE table_id = 5010\"";
  std::string rows;
  if (FILE* p = ::popen(query.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) rows.append(buffer, n);
    ::pclose(p);
  }
  EXPECT_NE(rows.find("\"flagD\":1,\"flagA\":0,\"flagB\":0,\"flagC\":0,\"action\":7"),
            std::string::npos)
      << rows;

  for (const auto& c : cases) {
    const Json::Value& actual = mine[c.table][c.field];
    if (c.expected.isString())
      EXPECT_EQ(actual.asString(), c.expected.asString()) << c.table << "." << c.field;
    else
      EXPECT_EQ(actual.asUInt64(), c.expected.asUInt64()) << c.table << "." << c.field;
  }
}

}  // namespace
}  // namespace telemetry
