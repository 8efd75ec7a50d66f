// The crash report on the simulated machine: a program that crashes on
// purpose (tests/crash/crasher.cpp) leaves exactly one record at the local
// collector and ends, whether the collector answers, stalls or is not there.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/crash_handler.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "support/sim/telemetry_tool.h"
#include "telemetry/machine_ids.h"

namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

// A guard against a hang, far above the crash path's own bound of 3 s.
constexpr int kRunLimitMs = 30000;

// A 32-bit installer on 64-bit Windows 10, its image a PE file with version
// 1.2.3.4.
MachineBuilder Wow64Machine() {
  MachineBuilder builder;
  Json::Value image;
  image["path"] = "C:\\Users\\user\\Downloads\\Vorel_setup.exe";
  image["host"] = testsupport::FixturePath("pe/ver_plain.exe");
  builder.Set("image", image);
  return builder;
}

// The crash records (table 3806) at the collector from the machine with this
// idex.
std::vector<Json::Value> CrashRecords(const std::string& idex) {
  const testsupport::ToolRun run =
      testsupport::RunTelemetryTool({testsupport::Services().collector_store()});
  std::vector<Json::Value> records;
  for (const Json::Value& line : run.lines) {
    if (line["blocks"][1]["name"].asString() != "dump_info") continue;
    if (line["blocks"][0]["fields"]["idex"].asString() != idex) continue;
    EXPECT_TRUE(line["ok"].asBool()) << line.toStyledString();
    records.push_back(line["blocks"][1]["fields"]);
  }
  return records;
}

struct Crash {
  testsupport::BoundedRun run;
  std::string idex;
  uint64_t crashFunction = 0;
};

Crash RunCrasher(const std::string& collector, const std::vector<std::string>& extra) {
  TestMachine machine(Wow64Machine());
  Crash crash;
  // The machine identifier the crasher will report (made and stored now).
  crash.idex = cf::text::ToUtf8(telemetry::LoadIdex());
  const std::string address_file = machine.folder() + "/crash-address";
  std::vector<std::string> args = {collector, "--address-file", address_file};
  args.insert(args.end(), extra.begin(), extra.end());
  crash.run = testsupport::RunProgramWithin(testsupport::BuiltProgram("zentrel_crasher"), args,
                                            kRunLimitMs);
  std::ifstream(address_file) >> crash.crashFunction;
  return crash;
}

TEST(CrashReport, ACrashLeavesOneRecordWithTheMachinesAndTheFaultsValues) {
  REQUIRE_LOCAL_SERVICES();
  const std::string collector = testsupport::Services().http_url("");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    uint32_t company, tryno;
  } cases[] = {
      {"before the channel is known", {}, 0, 0},
      {"after the detector learnt the channel", {"--channel", "233", "716"}, 233, 716},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Crash crash = RunCrasher(collector, c.args);
    ASSERT_TRUE(crash.run.finished);
    // The fault goes on to the sanitizer's report, which ends the process.
    EXPECT_NE(crash.run.exitCode, 0);
    const std::vector<Json::Value> records = CrashRecords(crash.idex);
    ASSERT_EQ(records.size(), 1u);
    const Json::Value& r = records[0];
    EXPECT_EQ(r["exceptionCode"].asUInt(), platform::kExceptionAccessViolation);
    // The faulting instruction lies in the crashing function; the table
    // keeps the low 32 bits of a 64-bit address.
    const uint32_t offset =
        r["exceptionAddress"].asUInt() - static_cast<uint32_t>(crash.crashFunction);
    EXPECT_LT(offset, 256u) << r["exceptionAddress"].asUInt() << " " << crash.crashFunction;
    EXPECT_EQ(r["companyId"].asUInt(), c.company);
    EXPECT_EQ(r["trynoId"].asUInt(), c.tryno);
    EXPECT_EQ(r["moduleName"].asString(), "Vorel_setup.exe");
    EXPECT_EQ(r["moduleVersion"].asString(), "1.2.3.4");
    EXPECT_EQ(r["processName"].asString(), "Vorel_setup.exe");
    EXPECT_EQ(r["processVersion"].asString(), "1.2.3.4");
    EXPECT_EQ(r["osValue"].asUInt(), 12u);  // Windows 10
    EXPECT_EQ(r["flag"].asUInt(), 1u);      // WOW64
    EXPECT_EQ(r["did"].asString().size(), 32u);
  }
}

TEST(CrashReport, ThePreviousFilterRunsAfterTheRecordWentOut) {
  REQUIRE_LOCAL_SERVICES();
  const Crash crash = RunCrasher(testsupport::Services().http_url(""), {"--previous"});
  ASSERT_TRUE(crash.run.finished);
  EXPECT_EQ(crash.run.exitCode, 42);
  EXPECT_EQ(CrashRecords(crash.idex).size(), 1u);
}

// The faulting thread waits for the upload a bounded time only.
TEST(CrashReport, TheProcessEndsWhenTheCollectorStallsOrIsAbsent) {
  REQUIRE_LOCAL_SERVICES();
  {
    SCOPED_TRACE("stalling collector");
    const Crash crash = RunCrasher(testsupport::Services().http_url("/answer/stall-20000"), {});
    EXPECT_TRUE(crash.run.finished);
    // The collector keeps a record as it arrives, before its pause.
    EXPECT_EQ(CrashRecords(crash.idex).size(), 1u);
  }
  {
    SCOPED_TRACE("no collector");
    // Port 9 (discard) has no listener here: the connection is refused.
    const Crash crash = RunCrasher("http://127.0.0.1:9", {"--previous"});
    EXPECT_TRUE(crash.run.finished);
    EXPECT_EQ(crash.run.exitCode, 42);
  }
}

}  // namespace
