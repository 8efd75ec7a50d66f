// The main sequence end to end: the installer runs as a program on a fresh
// simulated machine whose own executable is a real PE, packed by zentrel-pack
// with the channel's installconfig.ini. The machine's state goes in through its
// hive and drives; what the run did is read from the outside: zent.log, the
// firewall list and the files left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include "base/text.h"
#include "pack/packet_writer.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "support/offline.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr char kDownloads[] = "C:\\Users\\test\\Downloads\\";
constexpr char16_t kTemp[] = u"C:\\Users\\test\\AppData\\Local\\Temp\\";

// The channel of most cases, different from any the command line or the file
// names give.
constexpr char kConfigChannel[] = "[install]\r\nid=_77_f88_k9_ch3\r\nsource=2\r\n";

class MainSequenceSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = testsupport::sim::MakeTempFolder("main-sequence"); }
  static void TearDownTestSuite() {
    testsupport::sim::RemoveHostTree(folder_);
    packed_.clear();
  }

  // A plain PE: no packet in it.
  static std::string PlainImage() { return testsupport::FixturePath("pe/ver_plain32.exe"); }

  // The PE packed by zentrel-pack with a folder install_res holding `ini` as
  // installconfig.ini (and a string table, as a channel ships it). Made once
  // per text.
  static std::string PackedImage(const std::string& ini) {
    auto found = packed_.find(ini);
    if (found != packed_.end()) return found->second;
    const std::string dir = folder_ + "/" + std::to_string(packed_.size());
    fs::create_directories(dir + "/install_res");
    std::ofstream(dir + "/install_res/installconfig.ini", std::ios::binary) << ini;
    fs::copy_file(fs::path(ZENTREL_SOURCE_DIR) / "tests/fixtures/packet/install_res/6000.xml",
                  dir + "/install_res/6000.xml");
    const std::string out = dir + "/setup.exe";
    const int rc = testsupport::RunProgram(testsupport::BuiltProgram("zentrel-pack"),
                                           {"pack", PlainImage(), out, dir + "/install_res"});
    EXPECT_EQ(rc, 0) << "zentrel-pack failed";
    return packed_[ini] = out;
  }

  // A host file with the given bytes.
  static std::string HostFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static inline std::string folder_;
  static inline std::map<std::string, std::string> packed_;
};

// A machine whose own executable is `host` under the name `file_name` in the
// user's downloads.
MachineBuilder WithImage(const std::string& file_name, const std::string& host,
                         MachineBuilder builder = MachineBuilder()) {
  Json::Value image;
  image["path"] = kDownloads + file_name;
  image["host"] = host;
  return builder.Set("image", image);
}

// The key path below HKLM\SOFTWARE as the 32-bit installer sees it on 64-bit
// Windows, written into the machine's hive.
void AddSoftwareKey(Json::Value& hive, const std::vector<std::string>& path,
                    const Json::Value& values) {
  Json::Value* node = &hive["HKEY_LOCAL_MACHINE"]["keys"]["SOFTWARE"]["keys"]["WOW6432Node"];
  for (const std::string& name : path) node = &(*node)["keys"][name];
  (*node)["keys"] = (*node).get("keys", Json::Value(Json::objectValue));
  for (const auto& name : values.getMemberNames()) (*node)["values"][name] = values[name];
}

void WriteHive(const TestMachine& machine, const Json::Value& hive) {
  std::ofstream(machine.folder() + "/registry.json") << hive.toStyledString();
}

// Runs the installer on the current machine; its log as UTF-8 (the file is in
// the system code page).
std::string RunInstaller(const std::vector<std::string>& args) {
  testsupport::InstallerOffline offline;
  EXPECT_EQ(testsupport::RunProgram(testsupport::BuiltProgram("zentrel"), args), 0);
  std::string bytes;
  platform::ReadWholeFile(std::u16string(kTemp) + u"zent.log", bytes);
  return cf::text::ToUtf8(platform::FromCodePage(936, bytes));
}

bool Has(const std::string& log, const std::string& what) {
  return log.find(what) != std::string::npos;
}

// Which channel the run settles on, and when installconfig.ini and its
// `source` count: only when neither the command line nor the file name gave a
// complete channel; a queued product restart then forces scene 1.
TEST_F(MainSequenceSim, ChannelAndSourceComeFromTheConfigurationOnlyWhenNothingElseGaveThem) {
  const std::string no_id = "[install]\r\nsource=2\r\n";
  struct Case {
    const char* what;
    const char* file_name;
    std::vector<std::string> args;
    std::string ini;
    bool run_once;  // RunOnce holds VRL7NEEDREBOOT
    const char* channel;
  };
  const Case cases[] = {
      {"config fills the channel",
       "setup.exe",
       {},
       kConfigChannel,
       false,
       "Channel cid=77 tid=88 kid=9 scene=3 sd=0 source=2 config=1"},
      {"command line wins, source unread",
       "setup.exe",
       {"-cid:1", "-tid:2", "-kid:3"},
       kConfigChannel,
       false,
       "Channel cid=1 tid=2 kid=3 scene=0 sd=0 source=0 config=1"},
      {"file name wins, source unread",
       "setup_233_f716_k0001_ch0.exe",
       {},
       kConfigChannel,
       false,
       "Channel cid=233 tid=716 kid=1 scene=0 sd=0 source=0 config=1"},
      {"an incomplete command line is overwritten",
       "setup.exe",
       {"-cid:1", "-tid:2"},
       kConfigChannel,
       false,
       "Channel cid=77 tid=88 kid=9 scene=3 sd=0 source=2 config=1"},
      {"no ID: channel as given, source still read",
       "setup.exe",
       {"-cid:5"},
       no_id,
       false,
       "Channel cid=5 tid=0 kid=0 scene=0 sd=0 source=2 config=1"},
      {"queued restart forces scene 1",
       "setup.exe",
       {},
       kConfigChannel,
       true,
       "Channel cid=77 tid=88 kid=9 scene=1 sd=0 source=2 config=1"},
      {"queued restart leaves a given channel alone",
       "setup.exe",
       {"-cid:1", "-tid:2", "-kid:3", "-scene:4"},
       kConfigChannel,
       true,
       "Channel cid=1 tid=2 kid=3 scene=4 sd=0 source=0 config=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine machine(WithImage(c.file_name, PackedImage(c.ini)));
    Json::Value hive;
    if (c.run_once) {
      Json::Value values;
      values["VRL7NEEDREBOOT"] = "C:\\Program Files (x86)\\Vorel\\ostrun.exe";
      AddSoftwareKey(hive, {"Microsoft", "Windows", "CurrentVersion", "RunOnce"}, values);
    }
    WriteHive(machine, hive);
    const std::string log = RunInstaller(c.args);
    EXPECT_TRUE(Has(log, c.channel)) << log;
    EXPECT_TRUE(Has(log, "MainRun end")) << log;
  }
}

// The soft id of the file name wins over the configuration's; the
// configuration's counts only when the file name has none. A driver-product
// channel (source 4) without any soft id shows nothing.
TEST_F(MainSequenceSim, SoftIdPrecedenceAndTheDriverProductMode) {
  struct Case {
    const char* what;
    const char* file_name;
    std::vector<std::string> args;
    std::string ini;
    const char* soft_id;  // as the Channel line ends
    bool shows_window;
  };
  const std::string config_soft = "[install]\r\nsoftid=123\r\n";
  const std::string driver = "[install]\r\nsource=4\r\n";
  const std::string driver_soft = "[install]\r\nsource=4\r\nsoftid=123\r\n";
  const Case cases[] = {
      {"from the configuration", "setup.exe", {}, config_soft, "softid=123 (config)\r\n", true},
      {"the file name wins", "setup_sm70005922e.exe", {}, config_soft, "softid=70005922\r\n", true},
      {"none at all", "setup.exe", {}, kConfigChannel, "softid=\r\n", true},
      {"source 4 without soft id", "setup.exe", {}, driver, "source=4 config=1 softid=\r\n", false},
      {"source 4, soft id in the configuration",
       "setup.exe",
       {},
       driver_soft,
       "source=4 config=1 softid=123 (config)\r\n",
       true},
      {"source 4, soft id in the file name",
       "setup_sm70005922e.exe",
       {},
       driver,
       "source=4 config=1 softid=70005922\r\n",
       true},
      {"source 4 unread when the command line gave the channel",
       "setup.exe",
       {"-cid:1", "-tid:2", "-kid:3"},
       driver,
       "source=0 config=1 softid=\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine machine(WithImage(c.file_name, PackedImage(c.ini)));
    const std::string log = RunInstaller(c.args);
    EXPECT_TRUE(Has(log, c.soft_id)) << log;
    EXPECT_EQ(Has(log, "SoftDetail softid="),
              std::string(c.soft_id).find("softid=\r") == std::string::npos)
        << log;
    EXPECT_EQ(Has(log, "KMain::_Init"), c.shows_window) << log;
    EXPECT_EQ(Has(log, "UI resources:"), c.shows_window) << log;
    EXPECT_EQ(Has(log, "source=4 without soft id: nothing to show"), !c.shows_window) << log;
    EXPECT_TRUE(Has(log, "MainRun end")) << log;
  }
}

// A pending product restart (the key KNeedReboot) ends the run before any
// window: with a message unless silent, by switch or by file name.
TEST_F(MainSequenceSim, PendingRestartShowsAMessageUnlessSilentAndInstallsNothing) {
  struct Case {
    const char* file_name;
    std::vector<std::string> args;
    bool message;
  };
  const Case cases[] = {{"setup.exe", {}, true},
                        {"setup.exe", {"-silent"}, false},
                        {"setup_silent.exe", {}, false},
                        {"silent_setup.exe", {}, true}};  // the first part never counts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name + (c.args.empty() ? std::string() : " " + c.args[0]));
    TestMachine machine(WithImage(c.file_name, PackedImage(kConfigChannel)));
    Json::Value hive;
    AddSoftwareKey(hive, {"halvane", "Antivirus", "KNeedReboot"}, Json::Value(Json::objectValue));
    WriteHive(machine, hive);
    const std::string log = RunInstaller(c.args);
    EXPECT_TRUE(Has(log, "KNeedReboot: restart pending, nothing to install")) << log;
    EXPECT_EQ(Has(log, "KNeedReboot: restart notice"), c.message) << log;
    EXPECT_FALSE(Has(log, "KMain::_Init") || Has(log, "两步安装窗口")) << log;
    EXPECT_TRUE(Has(log, "MainRun end")) << log;
  }

  // Without the key the window comes.
  TestMachine machine(WithImage("setup.exe", PackedImage(kConfigChannel)));
  const std::string log = RunInstaller({"-silent"});
  EXPECT_FALSE(Has(log, "KNeedReboot")) << log;
  EXPECT_TRUE(Has(log, "KMain::_Init")) << log;
}

// The unpacked packet goes at the end: when the temporary folder was the
// working folder only its install_res, else the whole zenttemp folder.
TEST_F(MainSequenceSim, WorkingFolderGoesAtTheEndAndTheTemporaryFolderStays) {
  {
    TestMachine machine(WithImage("setup.exe", PackedImage(kConfigChannel)));
    ASSERT_TRUE(platform::MakeDirectories(kTemp));
    ASSERT_EQ(platform::WriteWholeFile(std::u16string(kTemp) + u"other.txt", "not ours"), 0);
    const std::string log = RunInstaller({});
    EXPECT_TRUE(Has(log, "WorkingFolder C:\\Users\\test\\AppData\\Local\\Temp\\")) << log;
    EXPECT_TRUE(Has(log, "Extract return:1")) << log;
    // Offline the channel image does not arrive: the packet's own look is
    // not used.
    EXPECT_TRUE(Has(log, "FetchChannelImage return:0")) << log;
    EXPECT_TRUE(Has(log, "UI resources: built-in")) << log;
    EXPECT_FALSE(platform::DirectoryExists(std::u16string(kTemp) + u"install_res"));
    EXPECT_TRUE(platform::FileExists(std::u16string(kTemp) + u"other.txt"));
    EXPECT_TRUE(platform::FileExists(std::u16string(kTemp) + u"zent.log"));
  }
  {
    // Too little room on the temporary folder's drive: the packet goes to
    // D:\zenttemp\, which goes whole.
    MachineBuilder builder;
    builder.Drive('C', "fixed", 150ull << 20).Drive('D', "fixed", 50ull << 30);
    TestMachine machine(WithImage("setup.exe", PackedImage(kConfigChannel), builder));
    const std::string log = RunInstaller({});
    EXPECT_TRUE(Has(log, "WorkingFolder D:\\zenttemp\\")) << log;
    EXPECT_TRUE(Has(log, "Extract return:1")) << log;
    EXPECT_FALSE(platform::DirectoryExists(u"D:\\zenttemp"));
    EXPECT_TRUE(fs::is_empty(machine.DriveRoot('D')));
    EXPECT_TRUE(platform::FileExists(std::u16string(kTemp) + u"zent.log"));
  }
}

// What an earlier run left in the working folder (it crashed before its
// teardown) holds another channel's installconfig.ini. A run whose own packet
// is missing, damaged or not an archive uses none of it: no configuration,
// built-in resources. A run with a good packet reads only its own.
TEST_F(MainSequenceSim, LeftoverInstallResIsNeverUsed) {
  const std::string exe = ReadHost(PlainImage());
  const std::string good = ReadHost(PackedImage(kConfigChannel));
  std::string damaged = good;
  damaged[damaged.size() - 80] ^= 0x20;  // inside the archive: the CRC fails
  // An entry whose CRC holds but which is only half an archive (zentrel-pack
  // would refuse it; the packet writer takes any bytes).
  const std::string archive = ReadHost(testsupport::FixturePath("packet/install_res.7z"));
  std::string cut;
  ASSERT_EQ(
      PackImage(exe, {std::string_view(archive).substr(0, archive.size() / 2)}, false, cut).error,
      "");

  const std::string nothing =
      "Channel cid=0 tid=0 kid=0 scene=0 sd=0 source=0 config=0 softid=\r\n";
  struct Case {
    const char* what;
    const std::string& image;
    const char* packet_line;
    const char* channel;
    const char* resources;
  };
  const Case cases[] = {
      // The plain image has no UI resources of its own, and offline no
      // channel image lets the good packet's look be used (its own
      // configuration is read: the channel line).
      {"no packet", exe, "GetPacketData return:0", nothing.c_str(),
       "built-in 10000-10002, 0 of 3 tables loaded"},
      {"damaged packet", damaged, "GetPacketData return:0", nothing.c_str(),
       "built-in 10000-10002, 0 of 3 tables loaded"},
      {"not an archive", cut, "Extract return:0", nothing.c_str(),
       "built-in 10000-10002, 0 of 3 tables loaded"},
      {"good packet", good, "Extract return:1",
       "Channel cid=77 tid=88 kid=9 scene=3 sd=0 source=2 config=1 softid=\r\n",
       "built-in 10000-10002, 0 of 3 tables loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine machine(WithImage("setup.exe", HostFile("leftover.exe", c.image)));
    const std::u16string leftover = std::u16string(kTemp) + u"install_res";
    ASSERT_TRUE(platform::MakeDirectories(leftover));
    ASSERT_EQ(
        platform::WriteWholeFile(leftover + u"\\installconfig.ini",
                                 "[install]\r\nid=_55_f66_k7_ch0\r\nsource=4\r\nsoftid=999\r\n"),
        0);
    ASSERT_EQ(platform::WriteWholeFile(leftover + u"\\6000.xml", "<stale/>"), 0);
    const std::string log = RunInstaller({});
    EXPECT_TRUE(Has(log, "Leftover install_res removed:1")) << log;
    EXPECT_TRUE(Has(log, c.packet_line)) << log;
    EXPECT_TRUE(Has(log, c.channel)) << log;
    EXPECT_TRUE(Has(log, std::string("UI resources: ") + c.resources)) << log;
    EXPECT_TRUE(Has(log, "KMain::_Init")) << log;  // source 4 never came in
    EXPECT_FALSE(platform::DirectoryExists(leftover));
  }
}

// The installer is in the firewall's list of authorised applications for
// exactly the length of its run. The test holds the machine's registry lock:
// the installer authorises itself before its first registry read and revokes
// after its last, so while the lock is held its entry must appear and stay.
// It runs as an update relaunch, which skips the self-update check (that
// check comes before the firewall step and reads the registry).
TEST_F(MainSequenceSim, FirewallEntryExistsDuringTheRunOnly) {
  TestMachine machine(WithImage("setup.exe", PlainImage()));
  const std::string list_path = machine.folder() + "/firewall.json";
  Json::Value other;
  other["path"] = "C:\\Tools\\other.exe";
  other["name"] = "Other";
  other["enabled"] = true;
  Json::Value list(Json::arrayValue);
  list.append(other);
  std::ofstream(list_path) << list.toStyledString();

  auto read_list = [&] {
    Json::Value value;
    std::ifstream in(list_path);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
    return value;
  };
  auto own_entry = [&](const Json::Value& value) -> std::optional<Json::Value> {
    for (const Json::Value& entry : value)
      if (entry["path"].asString() == std::string(kDownloads) + "setup.exe") return entry;
    return std::nullopt;
  };

  testsupport::InstallerOffline offline;
  const int lock =
      ::open((machine.folder() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  int exit_code = -2;
  std::thread run([&] {
    exit_code = testsupport::RunProgram(testsupport::BuiltProgram("zentrel"), {"-update:0"});
  });
  // A bound on how long the start may take, not a measure of its speed.
  std::optional<Json::Value> during;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(during = own_entry(read_list())) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::flock(lock, LOCK_UN);
  ::close(lock);
  run.join();

  ASSERT_TRUE(during.has_value()) << "no firewall entry while the installer ran";
  EXPECT_EQ((*during)["name"].asString(), "Zentrel");
  EXPECT_TRUE((*during)["enabled"].asBool());
  EXPECT_EQ(exit_code, 0);
  const Json::Value after = read_list();
  EXPECT_FALSE(own_entry(after).has_value()) << after.toStyledString();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["path"].asString(), "C:\\Tools\\other.exe");
}

}  // namespace
}  // namespace app
