// The installer finds the packet in its own executable: a real PE packed by
// the packer, standing behind the own path on a simulated machine.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pack/packet_writer.h"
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

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the installer with `image` as its own file and returns its log.
std::string RunWithImage(const std::string& image) {
  const std::string folder = testsupport::sim::MakeTempFolder("packet-image");
  const std::string host = folder + "/setup.exe";
  std::ofstream(host, std::ios::binary) << image;
  Json::Value own;
  own["path"] = "C:\\Users\\test\\Downloads\\setup_233_f716_k0001_ch0.exe";
  own["host"] = host;
  std::string log;
  {
    TestMachine machine(MachineBuilder().Set("image", own));
    testsupport::InstallerOffline offline;
    EXPECT_EQ(testsupport::RunProgram(testsupport::BuiltProgram("zentrel"), {}), 0);
    EXPECT_EQ(platform::ReadWholeFile(platform::TempFolder() + u"zent.log", log), 0);
  }
  testsupport::sim::RemoveHostTree(folder);
  return log;
}

TEST(PacketStartupSim, StepFiveFindsTheEntryOrGoesOnWithout) {
  const std::string exe = ReadHost(testsupport::FixturePath("pe/ver_plain32.exe"));
  const std::string archive = ReadHost(testsupport::FixturePath("packet/install_res.7z"));
  std::string packed;
  ASSERT_EQ(PackImage(exe, {archive}, true, packed).error, "");

  std::string log = RunWithImage(packed);
  EXPECT_NE(log.find("GetPacketData 0"), std::string::npos) << log;
  EXPECT_NE(log.find("GetPacketData return:1"), std::string::npos) << log;
  EXPECT_NE(log.find("Extract return:1"), std::string::npos) << log;

  // One flipped byte in the archive: no packet, and the run still ends.
  packed[packed.size() - 80] ^= 0x20;
  for (const std::string& image : {packed, exe}) {
    log = RunWithImage(image);
    EXPECT_NE(log.find("GetPacketData return:0"), std::string::npos) << log;
    EXPECT_EQ(log.find("Extract"), std::string::npos) << log;
    EXPECT_NE(log.find("MainRun end"), std::string::npos) << log;
  }
}

// An own file that cannot be mapped is logged and means no packet.
TEST(PacketStartupSim, UnmappableOwnFileIsLogged) {
  std::string log = RunWithImage("");  // an empty file cannot be mapped
  EXPECT_NE(log.find("CreateFileByMem CreateFileMapping error:1006, path:C:\\Users\\test\\"
                     "Downloads\\setup_233_f716_k0001_ch0.exe"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("GetPacketData return:0"), std::string::npos) << log;

  // No file behind the own path at all.
  TestMachine machine;
  testsupport::InstallerOffline offline;
  EXPECT_EQ(testsupport::RunProgram(testsupport::BuiltProgram("zentrel"), {}), 0);
  ASSERT_EQ(platform::ReadWholeFile(platform::TempFolder() + u"zent.log", log), 0);
  EXPECT_NE(log.find("LoadImageToMem CreateFile error:2, path:C:\\"), std::string::npos) << log;
  EXPECT_NE(log.find("GetPacketData return:0"), std::string::npos) << log;
}

}  // namespace
}  // namespace app
