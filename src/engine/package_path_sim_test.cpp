// Where packages land: the expanded path on a drive that can take them, or
// "zenttemp\" on the drive pick's choice.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "engine/package_path.h"
#include "support/sim/machine_builder.h"

namespace engine {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr uint64_t kMiB = 1ull << 20;

TEST(PackagePath, StaysMovesOrFails) {
  struct Case {
    const char* name;
    uint64_t c_free_mb;
    bool with_d;  // a second fixed drive D: with plenty of space
    const char16_t* configured;
    int code;
    const char16_t* path;
    bool moved;
    bool downloaded = true;
  };
  const Case cases[] = {
      {"room on C", 4096, false, u"%TEMP%\\pkg/setup.exe", 0,
       u"C:\\Users\\u\\AppData\\Local\\Temp\\pkg\\setup.exe", false},
      {"exactly 1 GB", 1024, false, u"%TEMP%\\setup.exe", 0,
       u"C:\\Users\\u\\AppData\\Local\\Temp\\setup.exe", false},
      {"C full, D has room", 150, true, u"%TEMP%\\pkg\\setup.exe", 0, u"D:\\zenttemp\\setup.exe",
       true},
      {"C full, nowhere else", 150, false, u"%TEMP%\\setup.exe", kNoDriveForPackage, u"", false},
      {"no variable", 4096, true, u"C:\\setup.exe", kPathExpandFailed, u"", false},
      // A program already on the machine is started where it is.
      {"run entry on a full C", 150, true, u"%TEMP%\\tool.exe", 0,
       u"C:\\Users\\u\\AppData\\Local\\Temp\\tool.exe", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineBuilder builder;
    builder.TempFolder("C:\\Users\\u\\AppData\\Local\\Temp\\")
        .Drive('C', "fixed", c.c_free_mb * kMiB);
    if (c.with_d) builder.Drive('D', "fixed", 50000 * kMiB);
    Json::Value env;
    env["TEMP"] = "C:\\Users\\u\\AppData\\Local\\Temp";
    builder.Set("environment", env);
    TestMachine machine(builder);
    const PackagePlacement placed = PlacePackagePath(c.configured, c.downloaded);
    EXPECT_EQ(placed.code, c.code);
    EXPECT_EQ(cf::text::ToUtf8(placed.path), cf::text::ToUtf8(c.path));
    EXPECT_EQ(placed.moved, c.moved);
  }
}

}  // namespace
}  // namespace engine
