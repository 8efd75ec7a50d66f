// The installer finds the packet in its own file on Windows: a packed copy of
// the built installer maps itself and reports entry 0 in its log.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/packet_writer.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "support/process.h"
#include "support/scratch.h"

namespace app {
namespace {

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadLog() {
  std::string log;
  platform::ReadWholeFile(platform::TempFolder() + u"zent.log", log);
  return log;
}

TEST(PacketStartupWin, PackedInstallerReadsItsOwnPacket) {
  testsupport::Scratch scratch;
  const std::string exe = ReadHost(testsupport::BuiltProgram("zentrel"));
  const std::string archive = ReadHost(testsupport::FixturePath("packet/install_res.7z"));
  std::string packed;
  ASSERT_EQ(PackImage(exe, {archive}, false, packed).error, "");

  struct Case {
    const char16_t* name;
    bool damaged;
    const char* expected;
  };
  for (const Case& c : {Case{u"good.exe", false, "GetPacketData return:1"},
                        Case{u"bad.exe", true, "GetPacketData return:0"}}) {
    SCOPED_TRACE(c.expected);
    std::string image = packed;
    if (c.damaged) image[image.size() - 40] ^= 0x01;  // inside the archive
    const std::u16string path = scratch.WriteFile(c.name, image);
    const size_t before = ReadLog().size();
    EXPECT_EQ(testsupport::RunProgram(std::string(path.begin(), path.end()),
                                      {"-cid:1", "-tid:2", "-kid:3"}),
              0);
    const std::string log = ReadLog().substr(before);
    EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    // A good packet is unpacked from memory into the working folder.
    EXPECT_EQ(log.find("Extract return:1") != std::string::npos, !c.damaged) << log;
    EXPECT_NE(log.find("MainRun end"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace app
