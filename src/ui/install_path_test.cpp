// The install-folder rules that hold on any machine: the refusals that need
// no particular drive, the error texts and the default folder's shape.
#include "ui/install_path.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace ui {
namespace {

TEST(InstallPath, RefusalsThatNeedNoDrive) {
  testsupport::Scratch scratch;  // a machine to ask
  EXPECT_EQ(CheckInstallPath(u"C:"), kPathUnusable);
  EXPECT_EQ(CheckInstallPath(u""), kPathUnusable);
  EXPECT_EQ(CheckInstallPath(u"\\\\server\\share"), kPathNoFixedDrive);
  for (char16_t c : std::u16string_view(u"/:*?\"<>|"))
    EXPECT_EQ(CheckInstallPath(u"C:\\Vorel" + std::u16string(1, c)), kPathBadCharacter) << char(c);
}

TEST(InstallPath, TextsAndFolders) {
  testsupport::Scratch scratch;
  EXPECT_EQ(InstallPathErrorText(1), u"目录异常不可用，请重新选择或");
  EXPECT_EQ(InstallPathErrorText(5), u"目录过长无法安装，请重新选择或");
  EXPECT_EQ(InstallPathErrorText(0), u"");
  EXPECT_EQ(InstallPathFromBrowsed(u"D:\\Apps"), u"D:\\Apps\\halvane antivirus\\");
  EXPECT_EQ(InstallPathFromBrowsed(u"D:\\"), u"D:\\halvane antivirus\\");
  const std::u16string path = DefaultInstallPath();
  EXPECT_EQ(path.substr(1, 2), u":\\");
  EXPECT_NE(path.find(u"\\halvane\\halvane antivirus\\"), std::u16string::npos);
}

}  // namespace
}  // namespace ui
