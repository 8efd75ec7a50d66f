// zentrel-pack as an operator runs it: a folder goes through the 7z tool into
// the packet of a copy of a real PE, which the installer's reader finds again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/packet.h"
#include "base/pe_image.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Listing(const std::string& archive) {
  std::string out;
  if (FILE* p = ::popen(("7z l -ba '" + archive + "'").c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

int Pack(const std::vector<std::string>& args) {
  return testsupport::RunProgram(testsupport::BuiltProgram("zentrel-pack"), args);
}

TEST(PackTool, PacksAFolderListsAndVerifies) {
  const std::string dir = testsupport::sim::MakeTempFolder("pack-tool");
  fs::copy(fs::path(ZENTREL_SOURCE_DIR) / "tests/fixtures/packet/install_res",
           fs::path(dir) / "install_res", fs::copy_options::recursive);
  const std::string exe = testsupport::FixturePath("pe/ver_plain32.exe");
  const std::string out = dir + "/setup.exe";

  ASSERT_EQ(Pack({"pack", exe, out, dir + "/install_res/", "--marker"}), 0);
  EXPECT_EQ(Pack({"list", out}), 0);
  EXPECT_EQ(Pack({"verify", out}), 0);

  // Entry 0 is an archive of the folder under its own name.
  const std::string packed = ReadHost(out);
  ImageView view{cf::pe::AsBytes(packed)};
  ASSERT_TRUE(LocatePacket(view));
  const PacketEntry entry = GetPacketEntry(view, 0);
  ASSERT_NE(entry.data, nullptr);
  const std::string archive = dir + "/entry.7z";
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(entry.data), entry.size);
  const std::string listing = Listing(archive);
  EXPECT_NE(listing.find("install_res/installconfig.ini"), std::string::npos) << listing;
  EXPECT_NE(listing.find("install_res/6000.xml"), std::string::npos) << listing;

  // A damaged copy fails verification; inputs that are not a PE image or not
  // an archive are refused and write nothing.
  std::string damaged = packed;
  damaged[(view.packet_pos + 2 + 8) + entry.size / 2] ^= 0x10;
  std::ofstream(dir + "/damaged.exe", std::ios::binary) << damaged;
  EXPECT_EQ(Pack({"verify", dir + "/damaged.exe"}), 1);
  EXPECT_EQ(Pack({"pack", archive, dir + "/x.exe", archive}), 1);
  EXPECT_EQ(Pack({"pack", exe, dir + "/y.exe", exe}), 1);
  EXPECT_FALSE(fs::exists(dir + "/x.exe") || fs::exists(dir + "/y.exe"));
  EXPECT_EQ(Pack({"pack", exe}), 2);

  testsupport::sim::RemoveHostTree(dir);
}

// verify refuses a packet whose window resources the installer could not use:
// a table missing or not parsing, or a skin naming an image that neither the
// installer's own resources nor the packet hold.
TEST(PackTool, VerifyChecksTheWindowResources) {
  const fs::path sample = fs::path(ZENTREL_SOURCE_DIR) / "res/channels/sample/install_res";
  const std::string with_ui = testsupport::FixturePath("pe/ui_resources.exe");
  const std::string without_ui = testsupport::FixturePath("pe/ver_plain32.exe");
  const struct {
    const char* what;
    const std::string& exe;
    const char* remove;  // a file of the sample channel left out
    const char* file;    // a file written over
    const char* content;
    int result;
  } cases[] = {
      {"the sample channel", with_ui, nullptr, nullptr, nullptr, 0},
      {"no string table", with_ui, "6000.xml", nullptr, nullptr, 1},
      {"no style table", with_ui, "6002.xml", nullptr, nullptr, 1},
      {"a skin table that does not parse", with_ui, nullptr, "6001.xml", "<skins><png", 1},
      {"a string table of another root", with_ui, nullptr, "6000.xml", "<strings/>", 1},
      {"the channel's banner missing", with_ui, "100.png", nullptr, nullptr, 1},
      {"a skin naming an unknown image", with_ui, nullptr, "6001.xml",
       "<skins><png name=\"a\" src=\"4\"/><png name=\"b\" src=\"999\"/></skins>", 1},
      {"a bitmap skin finds a png", with_ui, nullptr, "6001.xml",
       "<skins><imglst name=\"a\" src=\"100\"/></skins>", 0},
      {"the built-in images missing from the installer", without_ui, nullptr, nullptr, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testsupport::sim::MakeTempFolder("pack-verify");
    fs::copy(sample, fs::path(dir) / "install_res", fs::copy_options::recursive);
    if (c.remove) fs::remove(fs::path(dir) / "install_res" / c.remove);
    if (c.file)
      std::ofstream(fs::path(dir) / "install_res" / c.file, std::ios::binary) << c.content;
    const std::string out = dir + "/setup.exe";
    ASSERT_EQ(Pack({"pack", c.exe, out, dir + "/install_res"}), 0);
    EXPECT_EQ(Pack({"verify", out}), c.result);
    testsupport::sim::RemoveHostTree(dir);
  }
}

}  // namespace
}  // namespace app
