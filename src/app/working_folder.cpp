#include "app/working_folder.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "platform/drive.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/system_info.h"

namespace app {
namespace {

constexpr std::u16string_view kFolderName = u"zenttemp\\";
constexpr size_t kMaxPath = 260;

std::u16string WithBackslash(std::u16string path) {
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path;
}

bool HasFreeSpace(std::u16string_view root, uint64_t threshold_mb) {
  platform::FreeSpace space;
  return platform::DiskFreeSpace(root, space) && (space.free_for_caller >> 20) >= threshold_mb;
}

bool IsFixed(char16_t letter) {
  return platform::DriveTypeOf(letter) == platform::DriveType::Fixed;
}

// The temporary folder, when it can be written: "access" is created in it
// and removed again. Only a refusal rejects the folder; any other failure
// (say, "access" exists already) leaves it acceptable.
std::u16string WritableTempFolder() {
  std::u16string temp = platform::ExpandEnvironment(u"%TEMP%");
  // An unset TEMP comes back unexpanded; a '%' elsewhere is a legal path.
  if (temp.empty() || temp.size() > kMaxPath - 1 ||
      cf::text::ToLower(temp).find(u"%temp%") != std::u16string::npos)
    return {};
  temp = WithBackslash(std::move(temp));
  const std::u16string probe = temp + u"access";
  if (platform::MakeDirectory(probe)) {
    platform::RemoveEmptyDirectory(probe);
  } else if (platform::LastError() == platform::kErrorAccessDenied) {
    return {};
  }
  return temp;
}

}  // namespace

std::u16string PickDrive(uint64_t threshold_mb) {
  struct Candidate {
    char16_t letter;
    uint64_t free_mb;
  };
  const std::u16string windows = platform::WindowsFolder();
  const char16_t system_letter = (windows.size() > 7 && windows[1] == u':' && windows[2] == u'\\')
                                     ? cf::text::ToLower(windows[0])
                                     : 0;
  std::vector<char16_t> letters = platform::LogicalDrives();
  if (letters.empty()) letters = {u'C', u'D', u'E', u'F'};

  std::vector<Candidate> drives;
  for (char16_t letter : letters) {
    uint64_t free_mb = 0;
    platform::FreeSpace space;
    if (IsFixed(letter) && platform::DiskFreeSpace(std::u16string{letter, u':', u'\\'}, space))
      free_mb = space.free_for_caller >> 20;
    drives.push_back({letter, free_mb});
  }
  std::stable_sort(drives.begin(), drives.end(),
                   [](const Candidate& a, const Candidate& b) { return a.free_mb > b.free_mb; });
  std::erase_if(drives, [&](const Candidate& d) { return d.free_mb < threshold_mb; });
  // The system drive goes last: it is used only when nothing else will do.
  std::stable_partition(drives.begin(), drives.end(), [&](const Candidate& d) {
    return cf::text::ToLower(d.letter) != system_letter;
  });
  for (const Candidate& d : drives) {
    if (IsFixed(d.letter) && platform::GetBusType(d.letter) != platform::BusType::Usb)
      return std::u16string{d.letter, u':', u'\\'};
  }
  return {};
}

std::u16string ChooseWorkingFolder() {
  const std::u16string temp = WritableTempFolder();
  if (!temp.empty() && temp.size() >= 3 && temp[1] == u':' && IsFixed(temp[0]) &&
      HasFreeSpace(temp.substr(0, 3), kWorkingFolderMinFreeMb))
    return temp;

  const std::u16string drive = PickDrive(kWorkingFolderMinFreeMb);
  if (!drive.empty()) {
    const std::u16string folder = drive + std::u16string(kFolderName);
    platform::MakeDirectories(folder);
    return folder;
  }
  std::u16string own = platform::ExecutablePath();
  own.erase(own.find_last_of(u'\\') + 1);
  return own + std::u16string(kFolderName);
}

bool RemoveWorkingFolder(std::u16string_view path) {
  std::u16string folder(path);
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // Given the unpacked resources in a folder of the installer's own
  // ("...\zenttemp\install_res"), that whole folder goes. Never the temporary
  // folder, whatever its name: there only install_res goes.
  const std::u16string_view tail = u"\\zenttemp\\install_res";
  if (folder.size() > tail.size() &&
      cf::text::EqualsIgnoreCase(std::u16string_view(folder).substr(folder.size() - tail.size()),
                                 tail)) {
    std::u16string parent = folder.substr(0, folder.size() - tail.size() + 9);
    std::u16string temp = platform::ExpandEnvironment(u"%TEMP%");
    while (!temp.empty() && temp.back() == u'\\') temp.pop_back();
    if (!cf::text::EqualsIgnoreCase(parent, temp)) folder = std::move(parent);
  }
  if (platform::DeleteTree(folder)) return true;
  return folder.size() < kMaxPath &&
         platform::MovePath(folder, u"",
                            platform::kMoveDelayUntilReboot | platform::kMoveReplaceExisting);
}

}  // namespace app
