// Where the packet is unpacked on machines with different drives, and the
// product's restart markers.
#include <gtest/gtest.h>

#include "app/machine_state.h"
#include "app/working_folder.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr uint64_t kMb = 1ull << 20;

TEST(WorkingFolder, FollowsFreeSpaceFixedDrivesAndBus) {
  struct Case {
    const char* what;
    MachineBuilder machine;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"temp folder with room", MachineBuilder().Drive('C', "fixed", 300 * kMb),
       u"C:\\Users\\test\\AppData\\Local\\Temp\\"},
      {"temp drive short, second disk",
       MachineBuilder().Drive('C', "fixed", 150 * kMb).Drive('D', "fixed", 50 * 1024 * kMb),
       u"D:\\zenttemp\\"},
      {"a USB disk is never chosen",
       MachineBuilder()
           .Drive('C', "fixed", 150 * kMb)
           .Drive('D', "fixed", 300 * kMb)
           .Drive('G', "fixed", 900 * 1024 * kMb, "usb"),
       u"D:\\zenttemp\\"},
      {"removable drives do not count",
       MachineBuilder()
           .Drive('C', "fixed", 150 * kMb)
           .Drive('E', "removable", 900 * 1024 * kMb, "sd"),
       u"C:\\Users\\test\\Downloads\\zenttemp\\"},
      {"the system drive when nothing else has room",
       MachineBuilder()
           .TempFolder("D:\\Temp\\")
           .Drive('C', "fixed", 500 * kMb)
           .Drive('D', "fixed", 100 * kMb),
       u"C:\\zenttemp\\"},
      {"temp folder on a USB-attached removable drive",
       MachineBuilder()
           .TempFolder("E:\\t\\")
           .Drive('C', "fixed", 300 * kMb)
           .Drive('E', "removable", 900 * 1024 * kMb, "usb"),
       u"C:\\zenttemp\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine machine(MachineBuilder(c.machine).Set("image", [] {
      Json::Value image;
      image["path"] = "C:\\Users\\test\\Downloads\\setup.exe";
      return image;
    }()));
    const std::u16string folder = ChooseWorkingFolder();
    EXPECT_EQ(folder, c.expected);
    EXPECT_TRUE(platform::DirectoryExists(folder) || folder.ends_with(u"Downloads\\zenttemp\\"));
  }
}

TEST(WorkingFolder, PickDriveThresholds) {
  TestMachine machine(MachineBuilder()
                          .Drive('C', "fixed", 5000 * kMb)
                          .Drive('D', "fixed", 1500 * kMb, "nvme")
                          .Drive('F', "fixed", 400 * kMb));
  EXPECT_EQ(PickDrive(1024), u"D:\\");
  EXPECT_EQ(PickDrive(260), u"D:\\");
  EXPECT_EQ(PickDrive(2000), u"C:\\");  // only the system drive is left
  EXPECT_EQ(PickDrive(6000), u"");
}

TEST(WorkingFolder, RemovedWholeOrQueuedForRestart) {
  TestMachine machine(MachineBuilder().Drive('D', "fixed", 1ull << 34));
  ASSERT_TRUE(platform::MakeDirectories(u"D:\\zenttemp\\install_res\\skin"));
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp\\install_res\\installconfig.ini", "[install]"),
            0);
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp\\other.dat", "x"), 0);
  EXPECT_TRUE(RemoveWorkingFolder(u"D:\\zenttemp\\install_res"));
  EXPECT_FALSE(platform::DirectoryExists(u"D:\\zenttemp"));

  // A folder that cannot be deleted now is deleted at the next start.
  const std::u16string stuck = u"Q:\\zenttemp\\install_res";  // its drive is gone
  EXPECT_TRUE(RemoveWorkingFolder(stuck));
  platform::RegKey key;
  ASSERT_EQ(
      key.Open(platform::RegRoot::LocalMachine,
               u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", platform::RegView::Key64),
      0);
  platform::RegValue pending;
  ASSERT_EQ(key.QueryValue(u"PendingFileRenameOperations", pending), 0);
  EXPECT_EQ(pending.strings, (std::vector<std::u16string>{u"\\??\\Q:\\zenttemp", u""}));
}

TEST(WorkingFolder, TheTemporaryFolderIsNeverRemovedWhateverItsName) {
  // Only "<folder>\zenttemp\install_res" takes its parent along; a
  // temporary folder that happens to be called zenttemp, or to end in it,
  // loses install_res only.
  for (const char* temp : {"C:\\Users\\test\\ZentTemp", "C:\\myzenttemp", "C:\\Users\\a%b\\Temp"}) {
    SCOPED_TRACE(temp);
    TestMachine machine(MachineBuilder().Drive('C', "fixed", 300 * kMb).TempFolder(temp));
    const std::u16string folder = ChooseWorkingFolder();
    EXPECT_EQ(folder, cf::text::FromUtf8(temp) + u"\\");
    ASSERT_TRUE(platform::MakeDirectories(folder + u"install_res"));
    ASSERT_EQ(platform::WriteWholeFile(folder + u"keep.txt", "x"), 0);
    EXPECT_TRUE(RemoveWorkingFolder(folder + u"install_res"));
    EXPECT_FALSE(platform::DirectoryExists(folder + u"install_res"));
    EXPECT_TRUE(platform::FileExists(folder + u"keep.txt"));
  }
}

TEST(MachineState, RestartMarkers) {
  TestMachine machine;
  EXPECT_FALSE(IsRestartPending());
  EXPECT_FALSE(IsRestartQueued());

  platform::RegKey run_once;
  ASSERT_EQ(run_once.Create(platform::RegRoot::LocalMachine,
                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
            0);
  ASSERT_EQ(run_once.SetValue(u"VRL7NEEDREBOOT", platform::RegValue::Dword(1)), 0);
  EXPECT_FALSE(IsRestartQueued());  // a number does not count
  ASSERT_EQ(
      run_once.SetValue(u"VRL7NEEDREBOOT", platform::RegValue::ExpandSz(u"%ProgramFiles%\\x")), 0);
  EXPECT_TRUE(IsRestartQueued());

  // The installer is a 32-bit process: the product's key is in its view.
  platform::RegKey key;
  ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine,
                       u"SOFTWARE\\Halvane\\Antivirus\\KNeedReboot", platform::RegView::Key64),
            0);
  EXPECT_FALSE(IsRestartPending());
  ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine,
                       u"SOFTWARE\\WOW6432Node\\Halvane\\Antivirus\\KNeedReboot",
                       platform::RegView::Key64),
            0);
  EXPECT_TRUE(IsRestartPending());
}

TEST(MachineState, WebPagesFallBackToInternetExplorer) {
  TestMachine with_browser;
  EXPECT_TRUE(OpenWebPage(u"https://www.example.com/"));
  TestMachine no_browser(MachineBuilder().Set("shell", [] {
    Json::Value shell;
    shell["browser"] = false;
    shell["iexplore"] = true;
    return shell;
  }()));
  EXPECT_TRUE(OpenWebPage(u"https://www.example.com/"));
  // By its full path, never by a bare name the shell would look for in the
  // installer's own folder first.
  const std::vector<Json::Value> opened = no_browser.Journal("shell");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1]["file"].asString(),
            "C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe");
  EXPECT_EQ(opened[1]["parameters"].asString(), "https://www.example.com/");
  TestMachine nothing(MachineBuilder().Set("shell", [] {
    Json::Value shell;
    shell["browser"] = false;
    return shell;
  }()));
  EXPECT_FALSE(OpenWebPage(u"https://www.example.com/"));
}

}  // namespace
}  // namespace app
