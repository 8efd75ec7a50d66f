// The shell of the simulated machine: every request is journalled; the
// machine description's "shell" member says which succeed ("browser": an
// address opens, default true; "iexplore": IEXPLORE.EXE starts, default
// false). A file opens when it exists.
#include "base/text.h"
#include "platform/file.h"
#include "platform/shell.h"
#include "platform/sim/journal.h"
#include "platform/sim/machine.h"

namespace platform {

intptr_t ShellOpen(std::u16string_view verb, std::u16string_view file,
                   std::u16string_view parameters, int show) {
  const auto& shell = sim::CurrentMachine().spec().shell;
  intptr_t result = 2;  // SE_ERR_FNF
  if (file.find(u"://") != std::u16string_view::npos) {
    result = shell.browser ? 42 : 31;  // SE_ERR_NOASSOC
  } else if (cf::text::EqualsIgnoreCase(file, u"IEXPLORE.EXE")) {
    result = shell.iexplore ? 42 : 2;
  } else if (FileExists(file) || DirectoryExists(file)) {
    result = 42;
  }
  Json::Value entry;
  entry["kind"] = "shell";
  entry["verb"] = cf::text::ToUtf8(verb);
  entry["file"] = cf::text::ToUtf8(file);
  entry["parameters"] = cf::text::ToUtf8(parameters);
  entry["show"] = show;
  entry["result"] = static_cast<Json::Int64>(result);
  sim::AppendJournal(entry);
  return result;
}

}  // namespace platform
