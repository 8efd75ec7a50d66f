// The simulated machine itself: descriptions, drives, path mapping, and the
// registry hive shared between processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/text.h"
#include "platform/drive.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"

namespace platform {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

TEST(SimMachine, FixturesDescribeTheirDrives) {
  struct Case {
    const char* machine;
    char16_t letter;
    DriveType type;
    BusType bus;
    uint64_t free_mb;
  };
  const Case cases[] = {
      {"win10-x64", u'C', DriveType::Fixed, BusType::Nvme, 81920},
      {"win10-x64", u'E', DriveType::Removable, BusType::Usb, 14000},
      {"low-space", u'C', DriveType::Fixed, BusType::Nvme, 150},
      {"low-space", u'G', DriveType::Fixed, BusType::Usb, 900000},
      {"win7-x86", u'C', DriveType::Fixed, BusType::Ata, 6144},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    auto machine = TestMachine::FromFixture(c.machine);
    EXPECT_EQ(DriveTypeOf(c.letter), c.type);
    EXPECT_EQ(GetBusType(c.letter), c.bus);
    FreeSpace space;
    ASSERT_TRUE(DiskFreeSpace(std::u16string{c.letter, u':', u'\\', u'x'}, space));
    EXPECT_EQ(space.free_for_caller, c.free_mb << 20);
    EXPECT_EQ(DriveTypeOf(u'Q'), DriveType::NoRootDir);
  }

  auto win7 = TestMachine::FromFixture("win7-x86");
  EXPECT_EQ(LogicalDrives(), std::vector<char16_t>{u'C'});
  EXPECT_FALSE(Is64BitWindows());
  EXPECT_FALSE(IsWow64Process());
  EXPECT_EQ(SystemWow64Folder(), u"");
  EXPECT_EQ(TrueWindowsVersion().csd_version, u"Service Pack 1");
  EXPECT_EQ(EnvironmentVariable(u"temp"), u"C:\\Users\\Administrator\\AppData\\Local\\Temp");
}

TEST(SimMachine, WindowsPathsMapToDriveFolders) {
  TestMachine machine(MachineBuilder().Drive('D', "fixed", 1 << 30));
  const std::string c = machine.DriveRoot('C');
  ASSERT_TRUE(MakeDirectories(u"C:\\Program Files\\Vorel"));

  const std::pair<std::u16string, std::string> cases[] = {
      {u"C:\\PROGRAM FILES\\vorel", c + "/Program Files/Vorel"},
      {u"c:/program files/Vorel/new.txt", c + "/Program Files/Vorel/new.txt"},
      {u"C:\\Program Files\\..\\Program Files\\.\\Vorel", c + "/Program Files/Vorel"},
      {u"\\\\?\\C:\\Program Files", c + "/Program Files"},
      {u"C:\\..\\..\\Program Files", c + "/Program Files"},  // never above the root
      {u"C:\\Program Files\\Vorel.. ", c + "/Program Files/Vorel"},
      {u"D:\\x", machine.DriveRoot('D') + "/x"},
  };
  for (const auto& [windows, host] : cases) {
    auto mapped = sim::MapPath(windows);
    ASSERT_TRUE(mapped) << cf::text::ToUtf8(windows);
    EXPECT_EQ(*mapped, host);
  }

  int error = 0;
  EXPECT_FALSE(sim::MapPath(u"Z:\\x", &error));
  EXPECT_EQ(error, kErrorPathNotFound);
  EXPECT_FALSE(sim::MapPath(u"C:\\a<b", &error));
  EXPECT_EQ(error, kErrorInvalidName);
  EXPECT_FALSE(sim::MapPath(u"\\\\server\\share\\x", &error));
}

// Read-only holds in the sim even for a process running as root on the host
// (Wine as root lets such a file be opened for writing; Windows does not).
TEST(SimMachine, ReadOnlyFilesRefuseWriters) {
  TestMachine machine;
  ASSERT_EQ(WriteWholeFile(u"C:\\ro.txt", "x"), 0);
  ASSERT_TRUE(SetAttributes(u"C:\\ro.txt", kAttrReadOnly));
  File f;
  EXPECT_EQ(f.Open(u"C:\\ro.txt", File::Access::Write, File::Disposition::OpenExisting),
            kErrorAccessDenied);
  EXPECT_EQ(WriteWholeFile(u"C:\\ro.txt", "y"), kErrorAccessDenied);
  EXPECT_EQ(f.Open(u"C:\\ro.txt", File::Access::Read, File::Disposition::OpenExisting), 0);
}

TEST(SimMachine, BadDescriptionsSayWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"drives": [{"letter": "C", "type": "floppy"}]})", "unknown drive type"},
      {R"({"drives": [{"letter": "C"}, {"letter": "c"}]})", "twice"},
      {R"({"architecture": "mips"})", "unknown architecture"},
      {R"({"architecture": "x86", "process_bits": 64})", "64-bit process"},
      {R"({"drives": [)", "machine.json"},
  };
  for (const auto& [json, message] : cases) {
    const std::string folder = testsupport::sim::MakeTempFolder("zentrel-bad");
    std::ofstream(folder + "/machine.json") << json;
    try {
      sim::Machine m(folder);
      ADD_FAILURE() << "accepted " << json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    testsupport::sim::RemoveHostTree(folder);
  }
}

// The shipped installer is a 32-bit process: on 64-bit Windows its own view of
// HKLM\SOFTWARE is the WOW6432Node one; a 64-bit process and 32-bit Windows
// see no redirection.
// The process is told its Windows version as its own image's manifest lets
// Windows tell it: the installer's (Vista to 8.1) makes Windows 10 and 11
// report 6.3; a program without a manifest hears 6.2, one made for Windows 10
// the truth; Windows before 8.1 tells every program the truth. A description
// may still say what the process is told; a machine without an image file
// tells the truth.
TEST(SimMachine, ReportedVersionFollowsTheImagesManifest) {
  struct V {
    uint32_t major, minor, build;
  };
  const struct {
    const char* what;
    V truth;
    const char* image;  // a fixture, or "" for none
    bool override61;    // reported_windows 6.1.7601
    V told;
  } cases[] = {
      {"Windows 10, the installer", {10, 0, 19045}, "pe/installer32.exe", false, {6, 3, 9600}},
      {"Windows 11, the installer", {10, 0, 22631}, "pe/installer32.exe", false, {6, 3, 9600}},
      {"Windows 8.1, the installer", {6, 3, 9600}, "pe/installer32.exe", false, {6, 3, 9600}},
      {"Windows 7, the installer", {6, 1, 7601}, "pe/installer32.exe", false, {6, 1, 7601}},
      {"Windows 10, no manifest", {10, 0, 19045}, "pe/ver_plain32.exe", false, {6, 2, 9200}},
      {"Windows 8, no manifest", {6, 2, 9200}, "pe/ver_plain32.exe", false, {6, 2, 9200}},
      {"Windows 10, made for 10", {10, 0, 19045}, "pe/made_for_win10.exe", false, {10, 0, 19045}},
      {"Windows 10, described", {10, 0, 19045}, "pe/installer32.exe", true, {6, 1, 7601}},
      {"Windows 10, no image", {10, 0, 19045}, "", false, {10, 0, 19045}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MachineBuilder builder;
    builder.Windows(c.truth.major, c.truth.minor, c.truth.build);
    if (*c.image) {
      Json::Value image;
      image["path"] = "C:\\Users\\u\\Downloads\\Vorel_setup.exe";
      image["host"] = testsupport::FixturePath(c.image);
      builder.Set("image", image);
    }
    if (c.override61) {
      Json::Value reported;
      reported["major"] = 6;
      reported["minor"] = 1;
      reported["build"] = 7601;
      builder.Set("reported_windows", reported);
    }
    TestMachine machine(builder);
    const WindowsVersion told = ReportedWindowsVersion();
    EXPECT_EQ(told.major, c.told.major);
    EXPECT_EQ(told.minor, c.told.minor);
    EXPECT_EQ(told.build, c.told.build);
    EXPECT_EQ(TrueWindowsVersion().build, c.truth.build);
  }
}

TEST(SimMachine, DefaultRegistryViewFollowsTheProcess) {
  struct Case {
    const char* arch;
    int bits;
    bool redirected;
  };
  for (const Case& c :
       {Case{"amd64", 32, true}, Case{"amd64", 64, false}, Case{"x86", 32, false}}) {
    SCOPED_TRACE(std::string(c.arch) + "/" + std::to_string(c.bits));
    TestMachine machine(MachineBuilder().Architecture(c.arch).ProcessBits(c.bits));
    RegKey key;
    ASSERT_EQ(key.Create(RegRoot::LocalMachine, u"SOFTWARE\\Halvane\\Vorel"), 0);
    ASSERT_EQ(key.SetValue(u"Path", RegValue::Sz(u"C:\\V")), 0);
    RegKey probe;
    EXPECT_EQ(probe.Open(RegRoot::LocalMachine, u"SOFTWARE\\WOW6432Node\\Halvane\\Vorel",
                         RegView::Key64) == 0,
              c.redirected);
    // Key32 on 32-bit Windows is the only view there is.
    EXPECT_EQ(probe.Open(RegRoot::LocalMachine, u"SOFTWARE\\Halvane\\Vorel",
                         c.redirected || c.bits == 64 ? RegView::Default : RegView::Key32),
              0);
    // HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes, shared by both views.
    ASSERT_EQ(key.Create(RegRoot::ClassesRoot, u".zent", RegView::Key32), 0);
    EXPECT_EQ(probe.Open(RegRoot::LocalMachine, u"SOFTWARE\\Classes\\.zent", RegView::Key64), 0);
  }
}

// A change the hive file could not take is reported, not kept in memory only.
TEST(SimMachine, UnsavedRegistryChangeFails) {
  TestMachine machine;
  // The writer's temporary file cannot be made when a folder has its name.
  const std::string blocker = machine.folder() + "/registry.json.tmp." + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(blocker.c_str(), 0755), 0);
  RegKey key;
  EXPECT_EQ(key.Create(RegRoot::CurrentUser, u"Software\\Lost"), kErrorDiskFull);
  EXPECT_EQ(key.Open(RegRoot::CurrentUser, u"Software\\Lost"), kErrorFileNotFound);
  ASSERT_EQ(::rmdir(blocker.c_str()), 0);
  EXPECT_EQ(key.Create(RegRoot::CurrentUser, u"Software\\Kept"), 0);
  EXPECT_EQ(key.Open(RegRoot::CurrentUser, u"Software\\Kept"), 0);
}

// Two processes on one machine see one registry: each writes its own values
// into the same key at the same time, and none is lost.
TEST(SimMachine, HiveIsSharedBetweenProcesses) {
  TestMachine machine;
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::CurrentUser, u"Software\\Shared"), 0);
  constexpr int kEach = 40;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const char16_t* who = child == 0 ? u"child" : u"parent";
  for (int i = 0; i < kEach; ++i) {
    RegKey k;
    if (k.Open(RegRoot::CurrentUser, u"Software\\Shared", RegView::Default, kKeyAllAccess) != 0 ||
        k.SetValue(who + cf::text::FromAscii(std::to_string(i)), RegValue::Dword(i)) != 0) {
      if (child == 0) ::_exit(1);
      ADD_FAILURE() << "write " << i;
    }
  }
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::u16string> names;
  ASSERT_EQ(key.EnumValueNames(names), 0);
  EXPECT_EQ(names.size(), 2u * kEach);
  uint32_t v = 0;
  EXPECT_EQ(key.ReadDword(u"child39", v), 0);
  EXPECT_EQ(v, 39u);
}

}  // namespace
}  // namespace platform
