// The Windows code over simulated machines: versions as reported and as they
// are, service packs, servers, architectures, and the kernel's own version
// where Windows does not tell its true one.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/os_version.h"
#include "platform/file.h"
#include "support/json.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"

namespace engine {
namespace {

using testsupport::ParseJson;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

// The tuples trace kind to code. Build 21995 is still kind 12 (20 on x64), while 22000 and later
// give kind 13 and code 0. Product types 2 and 3 on 6.0 and 6.1 give kind 9 (13 or 14). 5.2 gives
// kind 5 and code 5 whatever the architecture.
TEST(OsVersionCode, OverSimulatedMachines) {
  const struct {
    const char* name;
    const char* description;  // members of machine.json
    uint32_t code;
  } cases[] = {
      {"Windows 10 x64", R"({"windows": {"major": 10, "minor": 0, "build": 19045}})", 20},
      // Without the manifest entry Windows 10 tells the process 6.2.
      {"Windows 10 x64 reporting 6.2",
       R"({"windows": {"major": 10, "minor": 0, "build": 19045},
           "reported_windows": {"major": 6, "minor": 2, "build": 9200}})",
       20},
      {"Windows 10 x86", R"({"architecture": "x86"})", 19},
      // ARM64 is not among the 64-bit architectures of the table.
      {"Windows 10 on ARM64", R"({"architecture": "arm64"})", 19},
      {"Windows 10 build 21995", R"({"windows": {"major": 10, "minor": 0, "build": 21995}})", 20},
      {"Windows 11", R"({"windows": {"major": 10, "minor": 0, "build": 22631}})", 0},
      {"Windows 11 reporting 6.2",
       R"({"windows": {"major": 10, "minor": 0, "build": 22000},
           "reported_windows": {"major": 6, "minor": 2, "build": 9200}})",
       0},
      {"Windows 8.1 x86 reporting 6.2",
       R"({"architecture": "x86", "windows": {"major": 6, "minor": 3, "build": 9600},
           "reported_windows": {"major": 6, "minor": 2, "build": 9200}})",
       17},
      {"Windows 8 x64", R"({"windows": {"major": 6, "minor": 2, "build": 9200}})", 16},
      {"Windows 7 x86 SP1",
       R"({"architecture": "x86", "windows": {"major": 6, "minor": 1, "build": 7601,
           "service_pack_major": 1}})",
       11},
      {"Windows 7 x64", R"({"windows": {"major": 6, "minor": 1, "build": 7601}})", 12},
      {"Vista x86",
       R"({"architecture": "x86", "windows": {"major": 6, "minor": 0, "build": 6002}})", 9},
      {"Vista x64", R"({"windows": {"major": 6, "minor": 0, "build": 6002}})", 10},
      {"Server 2008 x86",
       R"({"architecture": "x86", "windows": {"major": 6, "minor": 0, "build": 6002,
           "product_type": 3}})",
       13},
      {"Server 2008 R2 x64",
       R"({"windows": {"major": 6, "minor": 1, "build": 7601, "product_type": 3}})", 14},
      {"domain controller 2008 R2",
       R"({"windows": {"major": 6, "minor": 1, "build": 7601, "product_type": 2}})", 14},
      {"Server 2012", R"({"windows": {"major": 6, "minor": 2, "build": 9200, "product_type": 3}})",
       0},
      {"Server 2019",
       R"({"windows": {"major": 10, "minor": 0, "build": 17763, "product_type": 3}})", 0},
      {"XP SP3 x86",
       R"({"architecture": "x86", "windows": {"major": 5, "minor": 1, "build": 2600,
           "service_pack_major": 3}})",
       28},
      {"XP SP2 x86",
       R"({"architecture": "x86", "windows": {"major": 5, "minor": 1, "build": 2600,
           "service_pack_major": 2}})",
       27},
      {"XP x64 (5.2)",
       R"({"windows": {"major": 5, "minor": 2, "build": 3790, "service_pack_major": 2}})", 5},
      {"Server 2003 x86",
       R"({"architecture": "x86", "windows": {"major": 5, "minor": 2, "build": 3790,
           "product_type": 3}})",
       5},
      {"Windows 2000",
       R"({"architecture": "x86", "windows": {"major": 5, "minor": 0, "build": 2195}})", 3},
      {"NT 4", R"({"architecture": "x86", "windows": {"major": 4, "minor": 0, "build": 1381}})", 4},
  };
  // Each case builds a fresh machine, and the reset before OsVersionCode is needed because the
  // first answer of the process would otherwise stay.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineBuilder builder;
    const Json::Value extra = ParseJson(c.description);
    // Only 'x86' also makes the process 32-bit. The architecture member itself is passed on with
    // the others below.
    if (extra.isMember("architecture") && extra["architecture"].asString() == "x86")
      builder.ProcessBits(32);
    // Each top-level member goes to the builder under its own name, so the JSON keys are
    // machine.json members.
    for (const auto& name : extra.getMemberNames()) builder.Set(name, extra[name]);
    TestMachine machine(builder);
    ResetOsVersionCodeForTesting();
    EXPECT_EQ(OsVersionCode(), c.code);
  }
  // Clears the last case's code so later tests work it out afresh.
  ResetOsVersionCodeForTesting();
}

TEST(OsVersionCode, WorkedOutOncePerProcess) {
  {
    TestMachine win10;
    ResetOsVersionCodeForTesting();
    EXPECT_EQ(OsVersionCode(), 20u);
  }
  MachineBuilder xp;
  xp.Architecture("x86").Windows(5, 1, 2600);
  TestMachine machine(xp);
  // The cache survives the change of machine. After a reset, XP 5.1 with service pack 0 (at most
  // 2) on x86 gives 27.
  EXPECT_EQ(OsVersionCode(), 20u);  // the process's first answer
  ResetOsVersionCodeForTesting();
  EXPECT_EQ(OsVersionCode(), 27u);
  ResetOsVersionCodeForTesting();
}

// Reads a file of the host's own file system, not of the simulated machine, byte for byte.
std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where Windows does not tell its true version, the kernel file does: the
// 32-bit installer on 64-bit Windows reads it from the real system folder.
TEST(OsVersionCode, KernelFileVersionStandsInForTheTrueVersion) {
  MachineBuilder builder;
  // A true major of 0 makes the platform's answer unknown, which sends TrueVersionForCode to the
  // kernel file.
  builder.Set("windows", ParseJson(R"({"major": 0, "minor": 0, "build": 0})"));
  builder.Set("reported_windows", ParseJson(R"({"major": 6, "minor": 2, "build": 9200})"));
  TestMachine machine(builder);
  // Without the file: the kind of an unknown 6.2-or-later workstation.
  EXPECT_EQ(TrueVersionForCode(), std::nullopt);
  ResetOsVersionCodeForTesting();
  // No true version for a reported 6.2 workstation gives kind 10, which is 16 on this 64-bit
  // machine.
  EXPECT_EQ(OsVersionCode(), 16u);

  const std::u16string kernel = u"C:\\Windows\\Sysnative\\ntoskrnl.exe";
  // The kernel goes under Sysnative, the folder KernelFileVersion uses when the process runs under
  // WOW64.
  platform::MakeDirectories(u"C:\\Windows\\Sysnative");
  ASSERT_EQ(
      platform::WriteWholeFile(kernel, HostFile(testsupport::FixturePath("pe/ver_kernel.exe"))), 0);
  const auto v = TrueVersionForCode();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 0u);
  EXPECT_EQ(v->build, 22621u);
  ResetOsVersionCodeForTesting();
  // Build 22621 is above 21995, so the kind is 13 and the code 0.
  EXPECT_EQ(OsVersionCode(), 0u);  // Windows 11
  ResetOsVersionCodeForTesting();
}

TEST(OsVersionCode, KindsAndCodesOfTheTables) {
  platform::WindowsVersion reported;
  reported.major = 6;
  reported.minor = 2;
  EXPECT_EQ(OsVersionKind(reported, std::nullopt), 10);
  platform::WindowsVersion v;
  v.major = 10;
  v.build = 0xF0005A00;  // build 23040 with the high bits RtlGetNtVersionNumbers sets
  // The mask leaves 0x5A00, which is 23040, above 21995, so the kind is 13.
  EXPECT_EQ(OsVersionKind(reported, v), 13);
  v.build = 0xF0004A65;  // 19045
  EXPECT_EQ(OsVersionKind(reported, v), 12);
  v.major = 6;
  v.minor = 4;  // the Windows 10 previews
  EXPECT_EQ(OsVersionKind(reported, v), 12);
  reported.major = 5;
  reported.minor = 3;
  // A reported 5.3 falls into the major 5 switch, whose default is 0; the true version is not
  // consulted.
  EXPECT_EQ(OsVersionKind(reported, v), 0);

  EXPECT_EQ(OsVersionCodeOf(6, true, 2), 7u);
  EXPECT_EQ(OsVersionCodeOf(6, true, 3), 8u);
  EXPECT_EQ(OsVersionCodeOf(2, true, 0), 2u);
  EXPECT_EQ(OsVersionCodeOf(11, true, 0), 18u);
  EXPECT_EQ(OsVersionCodeOf(13, false, 0), 0u);
  // Kinds outside 1 to 12, such as 13 or -1, all map to 0.
  EXPECT_EQ(OsVersionCodeOf(-1, false, 0), 0u);
  EXPECT_TRUE(Is64BitArchitecture(static_cast<platform::Architecture>(7)));
  EXPECT_FALSE(Is64BitArchitecture(platform::Architecture::Arm64));
}

}  // namespace
}  // namespace engine
