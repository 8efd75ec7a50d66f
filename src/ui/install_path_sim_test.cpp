// The install-folder check on a machine with every kind of drive, and the
// folder browser's answers turned into install folders.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/sim/shell_answers.h"
#include "support/sim/machine_builder.h"
#include "ui/install_path.h"

namespace ui {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

TEST(InstallPathSim, CheckTable) {
  TestMachine machine(MachineBuilder()
                          .Drive('C', "fixed", 2048ull << 20)
                          .Drive('D', "cdrom", 4ull << 30)
                          .Drive('E', "fixed", 1023ull << 20)
                          .Drive('F', "fixed", 1024ull << 20)
                          .Drive('G', "removable", 8ull << 30));
  ASSERT_TRUE(platform::MakeDirectory(u"C:\\hidden"));
  ASSERT_TRUE(platform::SetAttributes(u"C:\\hidden", 0x1 | 0x2));
  const std::u16string at150 = u"C:\\" + std::u16string(147, u'a');
  struct Row {
    std::u16string path;
    int code;
  } rows[] = {
      {u"D:", kPathUnusable},            // too short
      {u"C:\\hidden", kPathAccepted},    // a read-only folder: more than read-only
      {u"D:\\Apps", kPathNoFixedDrive},  // a CD-ROM
      {u"G:\\Apps", kPathNoFixedDrive},  // a removable drive
      {u"Q:\\Apps", kPathNoFixedDrive},  // no such drive
      {u"1:\\Apps", kPathNoFixedDrive},
      {u"C:\\a?b", kPathBadCharacter},
      {u"C:\\a/b", kPathBadCharacter},
      {u"C:\\", kPathAccepted},       // the drive's own colon passes
      {u"E:\\Vorel", kPathNoSpace},   // 1,023 MB free
      {u"F:\\Vorel", kPathAccepted},  // 1,024 MB free
      {u"c:\\program files\\halvane\\halvane antivirus\\", kPathAccepted},
      {at150, kPathAccepted},
      {at150 + u"a", kPathTooLong},
      {u"E:\\" + std::u16string(200, u'a'), kPathNoSpace},  // the order decides
  };
  for (const Row& r : rows)
    EXPECT_EQ(CheckInstallPath(r.path), r.code) << std::string(r.path.begin(), r.path.end());
}

TEST(InstallPathSim, DefaultFolderFollowsTheProgramFilesFolder) {
  {
    TestMachine machine(MachineBuilder().Architecture("amd64").ProcessBits(32));
    EXPECT_EQ(DefaultInstallPath(), u"C:\\Program Files (x86)\\halvane\\halvane antivirus\\");
  }
  {
    TestMachine machine(MachineBuilder().Architecture("x86").ProcessBits(32));
    EXPECT_EQ(DefaultInstallPath(), u"C:\\Program Files\\halvane\\halvane antivirus\\");
  }
}

TEST(InstallPathSim, BrowsingGivesTheInstallFolderInsideTheChoice) {
  TestMachine machine;
  platform::sim::AnswerFolderPicker(u"D:\\Apps");
  platform::sim::AnswerFolderPicker(u"D:\\");
  platform::sim::AnswerFolderPicker(std::nullopt);
  EXPECT_EQ(BrowseInstallPath(0), u"D:\\Apps\\halvane antivirus\\");
  EXPECT_EQ(BrowseInstallPath(0), u"D:\\halvane antivirus\\");
  EXPECT_EQ(BrowseInstallPath(0), u"");  // cancelled
  EXPECT_EQ(BrowseInstallPath(0), u"");  // nobody answers: a cancel
}

}  // namespace
}  // namespace ui
