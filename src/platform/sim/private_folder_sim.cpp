// The simulated machine keeps no access lists: the folders given the
// protected list are listed in private_folders.json in the machine folder,
// and each call is journalled for tests to read.
#include "base/text.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/private_folder.h"
#include "platform/sim/journal.h"
#include "platform/sim/state_file.h"

namespace platform {
namespace {

std::u16string WithoutFinalSeparator(std::u16string_view path) {
  std::u16string out(path);
  while (out.size() > 3 && (out.back() == u'\\' || out.back() == u'/')) out.pop_back();
  return out;
}

bool Listed(const Json::Value& list, std::u16string_view path) {
  for (const Json::Value& entry : list)
    if (cf::text::EqualsIgnoreCase(cf::text::FromUtf8(entry.asString()), path)) return true;
  return false;
}

void Remember(std::u16string_view path) {
  sim::UpdateStateList("private_folders", [&](Json::Value& list) {
    if (Listed(list, path)) return false;
    list.append(cf::text::ToUtf8(path));
    return true;
  });
}

int Journal(std::u16string_view path, int result, bool made) {
  Json::Value entry;
  entry["kind"] = "private_folder";
  entry["path"] = cf::text::ToUtf8(path);
  entry["writers"].append("Administrators");
  entry["writers"].append("SYSTEM");
  entry["readers"].append("Users");
  entry["result"] = result;
  entry["made"] = made;
  sim::AppendJournal(entry);
  return result;
}

int Make(const std::u16string& folder) {
  if (DirectoryExists(folder) || FileExists(folder)) return kErrorAlreadyExists;
  if (MakeDirectory(folder)) return 0;
  const int error = LastError();
  return error != 0 ? error : kErrorPathNotFound;
}

}  // namespace

int CreatePrivateFolder(std::u16string_view path) {
  const std::u16string folder = WithoutFinalSeparator(path);
  const int result = Make(folder);
  if (result == 0) Remember(folder);
  return Journal(folder, result, true);
}

int ProtectFolder(std::u16string_view path) {
  const std::u16string folder = WithoutFinalSeparator(path);
  int result = Make(folder);
  if (result == kErrorAlreadyExists) result = DirectoryExists(folder) ? 0 : kErrorDirectory;
  if (result == 0) Remember(folder);
  return Journal(folder, result, false);
}

bool IsPrivateFolder(std::u16string_view path) {
  const std::u16string folder = WithoutFinalSeparator(path);
  if (!DirectoryExists(folder)) return false;
  bool listed = false;
  sim::UpdateStateList("private_folders", [&](Json::Value& list) {
    listed = Listed(list, folder);
    return false;
  });
  return listed;
}

}  // namespace platform
