#include "engine/package_path.h"

#include "app/working_folder.h"
#include "engine/variables.h"
#include "platform/drive.h"

namespace engine {
namespace {

bool DriveTakesPackage(std::u16string_view path) {
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return false;
  if (platform::DriveTypeOf(path[0]) != platform::DriveType::Fixed) return false;
  platform::FreeSpace space;
  return platform::DiskFreeSpace(path.substr(0, 3), space) &&
         (space.free_for_caller >> 20) >= kPackageDriveMinFreeMb;
}

// The text after the last separator ("/" read as "\").
std::u16string_view FileNameOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

PackagePlacement PlacePackagePath(std::u16string_view configured, bool downloaded) {
  PackagePlacement placement;
  std::u16string path(configured);
  if (!ExpandBuiltinVariables(path)) {
    placement.code = kPathExpandFailed;
    return placement;
  }
  if (!downloaded || DriveTakesPackage(path)) {
    placement.path = std::move(path);
    return placement;
  }
  const std::u16string drive = app::PickDrive(kPackageDriveMinFreeMb);
  if (drive.empty()) {
    placement.code = kNoDriveForPackage;
    return placement;
  }
  placement.path = drive + u"zenttemp\\" + std::u16string(FileNameOf(path));
  placement.moved = true;
  return placement;
}

}  // namespace engine
