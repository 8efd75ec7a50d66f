/*
 * Decides where a package file goes on this machine and makes or recognises the protected folders
 * that moved packages are downloaded into. PlacePackagePath expands the configured path's
 * variables and keeps it when the package is not downloaded, or when its drive is a fixed drive
 * with enough free space for the caller. Otherwise it builds a path under "zenttemp\" on the drive
 * that PickDrive chooses, ending in the expanded path's file name. MakePackageFolder creates a
 * randomly named private folder under a protected "zenttemp" folder, and IsPackageFolder accepts
 * only folders of that shape that are still private.
 */
#include "engine/package_path.h"

#include "app/working_folder.h"
#include "base/text.h"
#include "engine/variables.h"
#include "platform/drive.h"
#include "platform/errors.h"
#include "platform/private_folder.h"

namespace engine {
namespace {

bool DriveTakesPackage(std::u16string_view path) {
  // Only a path that begins with a drive letter, a colon and a backslash is judged; a UNC or
  // relative path never takes the package, so a downloaded one on it is moved.
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return false;
  if (platform::DriveTypeOf(path[0]) != platform::DriveType::Fixed) return false;
  platform::FreeSpace space;
  // Shifting the byte count right by 20 gives whole MB, rounded down: exactly 1 GiB gives 1024 and
  // passes, one byte less gives 1023 and fails.
  return platform::DiskFreeSpace(path.substr(0, 3), space) &&
         (space.free_for_caller >> 20) >= kPackageDriveMinFreeMb;
}

// "p" and eight hexadecimal digits: the names MakePackageFolder gives.
constexpr std::u16string_view kFolderPrefix = u"p";
constexpr size_t kFolderDigits = 8;
// Names taken by something else in a row before giving up.
constexpr int kFolderAttempts = 16;

std::u16string_view WithoutFinalSeparator(std::u16string_view path) {
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.remove_suffix(1);
  return path;
}

}  // namespace

std::u16string_view FileNameOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

int MakePackageFolder(std::u16string_view zenttemp, std::u16string& folder, int* error) {
  folder.clear();
  const std::u16string parent(WithoutFinalSeparator(zenttemp));
  int code = platform::ProtectFolder(parent);
  // If ProtectFolder fails, code is already non-zero, so no name is tried and its error is the one
  // reported.
  for (int attempt = 0; code == 0 && attempt < kFolderAttempts; ++attempt) {
    const std::u16string candidate =
        parent + u"\\" + std::u16string(kFolderPrefix) + RandomHexText(kFolderDigits);
    code = platform::CreatePrivateFolder(candidate);
    if (code == 0) {
      folder = candidate + u"\\";
      return 0;
    }
    // Taken (by an earlier run, or by someone guessing): another name.
    if (code == platform::kErrorAlreadyExists) code = 0;
  }
  // code is still 0 here only when all kFolderAttempts names were taken, and that case reports
  // kErrorAlreadyExists.
  if (error) *error = code != 0 ? code : platform::kErrorAlreadyExists;
  return kPackageFolderFailed;
}

bool IsPackageFolder(std::u16string_view folder) {
  folder = WithoutFinalSeparator(folder);
  const size_t slash = folder.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos) return false;
  const std::u16string_view name = folder.substr(slash + 1);
  if (name.size() != kFolderPrefix.size() + kFolderDigits || !name.starts_with(kFolderPrefix))
    return false;
  // Only lower-case hexadecimal digits are accepted, so a name with an upper-case digit is not one
  // of these folders.
  for (char16_t c : name.substr(kFolderPrefix.size()))
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  const std::u16string_view parent = folder.substr(0, slash);
  const size_t parent_slash = parent.find_last_of(u"\\/");
  const std::u16string_view parent_name =
      parent_slash == std::u16string_view::npos ? parent : parent.substr(parent_slash + 1);
  // The parent's own name is compared without regard to case ("D:\ZentTemp\p0123abcd" qualifies),
  // and the folder must still be private.
  return cf::text::EqualsIgnoreCase(parent_name, u"zenttemp") && platform::IsPrivateFolder(folder);
}

PackagePlacement PlacePackagePath(std::u16string_view configured, bool downloaded) {
  PackagePlacement placement;
  std::u16string path(configured);
  if (!ExpandBuiltinVariables(path)) {
    placement.code = kPathExpandFailed;
    return placement;
  }
  // A package that is not downloaded keeps its path even on a full or non-fixed drive.
  if (!downloaded || DriveTakesPackage(path)) {
    placement.path = std::move(path);
    return placement;
  }
  const std::u16string drive = app::PickDrive(kPackageDriveMinFreeMb);
  if (drive.empty()) {
    placement.code = kNoDriveForPackage;
    return placement;
  }
  // For example, "%TEMP%\pkg\setup.exe" with C: full and D: picked gives "D:\zenttemp\setup.exe";
  // the subfolders of the configured path are dropped.
  placement.path = drive + u"zenttemp\\" + std::u16string(FileNameOf(path));
  placement.moved = true;
  return placement;
}

}  // namespace engine
