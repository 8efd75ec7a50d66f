// The crash report under Windows: a program that crashes on purpose
// (tests/crash/crasher.cpp) posts exactly one record to the local collector
// and ends, whether the collector answers, stalls or is not there.
#include <windows.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/services.h"

namespace {

// A guard against a hang, far above the crash path's own bound of 3 s.
constexpr int kRunLimitMs = 60000;
constexpr int kAccessViolation = static_cast<int>(0xC0000005u);

size_t Posts(const std::string& path) {
  size_t count = 0;
  for (const Json::Value& request : testsupport::Services().RequestsFor(path))
    if (request["method"].asString() == "POST") ++count;
  return count;
}

testsupport::BoundedRun Crash(const std::string& collector, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {collector};
  args.insert(args.end(), extra.begin(), extra.end());
  return testsupport::RunProgramWithin(testsupport::BuiltProgram("zentrel_crasher"), args,
                                       kRunLimitMs);
}

TEST(CrashReportWin, ACrashPostsOneRecordThenThePreviousFilterDecides) {
  REQUIRE_LOCAL_SERVICES();
  struct Case {
    const char* name;
    const char* mode;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      // The earlier filter ends the process with its own code.
      {"previous filter", "ok", {"--previous", "--channel", "233", "716"}, 42},
      // Without one the system ends the process with the fault's code.
      {"no previous filter", "result0", {}, kAccessViolation},
      // The upload is not waited for beyond its bound.
      {"stalling collector", "stall-5000", {"--previous"}, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/answer/") + c.mode + "/c/";
    const size_t before = Posts(path);
    const testsupport::BoundedRun run =
        Crash(testsupport::Services().http_url(std::string("/answer/") + c.mode), c.args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The server logs a request once it has answered (after a stall).
    for (int i = 0; i < 300 && Posts(path) == before; ++i) ::Sleep(100);
    EXPECT_EQ(Posts(path) - before, 1u);
  }
}

TEST(CrashReportWin, TheProcessEndsWithoutACollector) {
  const testsupport::BoundedRun run = Crash("http://127.0.0.1:9", {"--previous"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 42);
}

}  // namespace
