// The simulated machine keeps no access lists: the folder is made and the
// protection it would get is journalled for tests to read.
#include "base/text.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/private_folder.h"
#include "platform/sim/journal.h"

namespace platform {

int CreatePrivateFolder(std::u16string_view path) {
  int result = 0;
  if (!DirectoryExists(path) && !MakeDirectory(path)) {
    result = LastError();
    if (result == 0) result = kErrorPathNotFound;
  }
  Json::Value entry;
  entry["kind"] = "private_folder";
  entry["path"] = cf::text::ToUtf8(path);
  entry["writers"].append("Administrators");
  entry["writers"].append("SYSTEM");
  entry["readers"].append("Users");
  entry["result"] = result;
  sim::AppendJournal(entry);
  return result;
}

}  // namespace platform
