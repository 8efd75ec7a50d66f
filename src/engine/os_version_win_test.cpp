// The Windows code of the machine the tests run on: whatever Windows (or
// Wine) claims to be, the code is the table's for its reported and true
// versions and its architecture, and stays the same within the process.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/os_version.h"
#include "platform/system_info.h"

namespace engine {
namespace {

TEST(OsVersionCodeWin, PlausibleForThisMachine) {
  ResetOsVersionCodeForTesting();
  const uint32_t code = OsVersionCode();
  const platform::WindowsVersion reported = platform::ReportedWindowsVersion();
  const auto true_version = TrueVersionForCode();
  ASSERT_TRUE(true_version.has_value());
  std::printf("reported %u.%u.%u, true %u.%u.%u, code %u\n", reported.major, reported.minor,
              reported.build, true_version->major, true_version->minor, true_version->build, code);
  const bool is64 = Is64BitArchitecture(platform::NativeArchitecture());
  if (sizeof(void*) == 8) {
    EXPECT_TRUE(is64);
  }
  EXPECT_EQ(code, OsVersionCodeOf(OsVersionKind(reported, true_version), is64,
                                  reported.service_pack_major));
  // A Windows the installer runs on: XP and later.
  EXPECT_GE(reported.major, 5u);
  const uint32_t codes64[] = {0, 5, 7, 8, 10, 12, 14, 16, 18, 20};
  bool known = false;
  for (uint32_t c : codes64) known = known || c == code;
  if (is64) {
    EXPECT_TRUE(known) << code;
  }
  EXPECT_EQ(OsVersionCode(), code);
}

}  // namespace
}  // namespace engine
