/*
 * Decides whether a typed or browsed install folder can be used and builds the default and browsed
 * folders; CheckInstallPath returns the first refusal in a fixed order, and InstallPathErrorText
 * turns that code into its on-screen reason.
 */
#include "ui/install_path.h"

#include "platform/drive.h"
#include "platform/file.h"
#include "platform/shell.h"

namespace ui {

int CheckInstallPath(std::u16string_view path) {
  constexpr uint32_t kReadOnly = 0x1;
  // Only attributes exactly equal to read-only are refused; a folder that is read-only and hidden
  // passes.
  if (path.size() < 3 || platform::GetAttributes(path) == kReadOnly) return kPathUnusable;
  const char16_t letter = path[0];
  const bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
  if (!isLetter || path[1] != u':' ||
      platform::DriveTypeOf(static_cast<char16_t>(letter & ~0x20)) != platform::DriveType::Fixed)
    return kPathNoFixedDrive;
  // The search starts at index 3, so the drive's own colon at index 1 passes.
  if (path.find_first_of(u"/:*?\"<>|", 3) != std::u16string_view::npos) return kPathBadCharacter;
  platform::FreeSpace space;
  // Bytes free for the caller on the drive root are shifted to whole megabytes: 1,023 MB is
  // refused and 1,024 passes; the length test comes later, so an over-long path on a full drive
  // reports no space.
  if (!platform::DiskFreeSpace(path.substr(0, 3), space) || (space.free_for_caller >> 20) < 1024)
    return kPathNoSpace;
  if (path.size() > kInstallPathMax) return kPathTooLong;
  return kPathAccepted;
}

std::u16string_view InstallPathErrorText(int code) {
  static constexpr std::u16string_view kTexts[] = {u"",
                                                   u"目录异常不可用，请重新选择或",
                                                   u"当前目录不存在，请重新选择或",
                                                   u"目录含非法字符，请重新选择或",
                                                   u"磁盘空间不足，请重新选择或",
                                                   u"目录过长无法安装，请重新选择或"};
  return code >= 0 && code <= 5 ? kTexts[code] : std::u16string_view();
}

std::u16string DefaultInstallPath() {
  std::u16string folder = platform::ProgramFilesFolder();
  if (folder.empty()) folder = u"c:\\program files";
  return folder + u"\\halvane\\halvane antivirus\\";
}

std::u16string InstallPathFromBrowsed(std::u16string_view folder) {
  std::u16string path(folder);
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path + u"halvane antivirus\\";
}

std::u16string BrowseInstallPath(uintptr_t owner) {
  const auto chosen = platform::BrowseForFolder(owner, u"选择安装路径", u"选择路径");
  return chosen ? InstallPathFromBrowsed(*chosen) : std::u16string();
}

}  // namespace ui
