// The installer on a simulated machine where it was downloaded under a
// channel name: its own file is a real PE behind a Windows path.
#include <gtest/gtest.h>

#include "common/file_version_info.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "support/offline.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

TEST(StartupSim, ChannelComesFromTheOwnFileName) {
  Json::Value image;
  image["path"] = "C:\\Users\\test\\Downloads\\setup_233_f716_k0001_ch0.exe";
  image["host"] = testsupport::FixturePath("pe/ver_plain.exe");
  TestMachine machine(MachineBuilder().Set("image", image));

  // The own path reads as the real PE behind it.
  const std::u16string own = platform::ExecutablePath();
  EXPECT_EQ(own, u"C:\\Users\\test\\Downloads\\setup_233_f716_k0001_ch0.exe");
  auto info = cf::CreateFileVersionInfo(own);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->GetProductName().empty());

  testsupport::InstallerOffline offline;
  EXPECT_EQ(testsupport::RunProgram(testsupport::BuiltProgram("zentrel"), {}), 0);
  std::string log;
  ASSERT_EQ(platform::ReadWholeFile(platform::TempFolder() + u"zent.log", log), 0);
  EXPECT_NE(log.find("MainRun cid=233 tid=716 kid=1 scene=0"), std::string::npos) << log;
}

}  // namespace
}  // namespace app
