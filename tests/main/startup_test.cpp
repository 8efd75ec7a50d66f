// The installer started as a program: single instance, update relaunch, and
// the trace of its main sequence in zent.log. On Linux each test runs the
// installer on a fresh simulated machine; under Wine on the Wine prefix.
#include <gtest/gtest.h>

#include "main/entry.h"
#include "platform/file.h"
#include "platform/kernel_objects.h"
#include "platform/system_info.h"
#include "support/offline.h"
#include "support/process.h"
#include "support/scratch.h"

namespace app {
namespace {

std::string ReadLog() {
  std::string log;
  platform::ReadWholeFile(platform::TempFolder() + u"zent.log", log);
  return log;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int RunInstaller(const std::vector<std::string>& args) {
  testsupport::InstallerOffline offline;
  return testsupport::RunProgram(testsupport::BuiltProgram("zentrel"), args);
}

TEST(Startup, RunsItsMainSequenceAndExitsZero) {
  testsupport::Scratch scratch;  // a fresh machine on the sim
  const size_t before = Count(ReadLog(), "MainRun end");
  EXPECT_EQ(RunInstaller({"-cid:233", "-tid:716", "-kid:1"}), 0);
  const std::string log = ReadLog();
  EXPECT_EQ(Count(log, "MainRun end"), before + 1);
  EXPECT_NE(log.find("MainRun cid=233 tid=716 kid=1"), std::string::npos) << log;
  EXPECT_NE(log.find("GetPacketData 0"), std::string::npos);
}

TEST(Startup, SecondInstanceExitsAtOnceUnlessUpdateRelaunch) {
  testsupport::Scratch scratch;
  platform::NamedSection running;  // this test plays the first installer
  ASSERT_EQ(running.Create(kInstanceMarkerName, 4), 0);

  const size_t before = Count(ReadLog(), "MainRun end");
  EXPECT_EQ(RunInstaller({"-cid:1", "-tid:2", "-kid:3"}), 0);
  EXPECT_EQ(Count(ReadLog(), "MainRun end"), before);  // nothing ran

  for (const char* update : {"-update:0", "/UPDATE", "--Update"}) {
    SCOPED_TRACE(update);
    const size_t n = Count(ReadLog(), "MainRun end");
    EXPECT_EQ(RunInstaller({update}), 0);
    EXPECT_EQ(Count(ReadLog(), "MainRun end"), n + 1);
  }

  // Once the first installer is gone, a new start runs.
  running.Release();
  const size_t n = Count(ReadLog(), "MainRun end");
  EXPECT_EQ(RunInstaller({}), 0);
  EXPECT_EQ(Count(ReadLog(), "MainRun end"), n + 1);
}

}  // namespace
}  // namespace app
