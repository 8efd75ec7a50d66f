// The shell of the simulated machine: every request is journalled; the
// machine description's "shell" member says which succeed ("browser": an
// address opens, default true; "iexplore": Internet Explorer, given by its
// full path in a program-files folder, starts, default false). A file opens
// when it exists; a bare name is never found. The folder browser gives the answers
// a test queued (platform/sim/shell_answers.h), else a cancel.
#include <deque>
#include <mutex>

#include "base/text.h"
#include "platform/file.h"
#include "platform/shell.h"
#include "platform/sim/journal.h"
#include "platform/sim/machine.h"
#include "platform/sim/shell_answers.h"
#include "platform/system_info.h"

namespace platform {
namespace {

// "...\Internet Explorer\iexplore.exe", whatever the case.
bool IsInternetExplorer(std::u16string_view file) {
  constexpr std::u16string_view kTail = u"\\internet explorer\\iexplore.exe";
  return file.size() > kTail.size() &&
         cf::text::EqualsIgnoreCase(file.substr(file.size() - kTail.size()), kTail);
}

}  // namespace

intptr_t ShellOpen(std::u16string_view verb, std::u16string_view file,
                   std::u16string_view parameters, int show) {
  const auto& shell = sim::CurrentMachine().spec().shell;
  intptr_t result = 2;  // SE_ERR_FNF
  if (file.find(u"://") != std::u16string_view::npos) {
    result = shell.browser ? 42 : 31;  // SE_ERR_NOASSOC
  } else if (file.find(u'\\') == std::u16string_view::npos) {
    // A bare name would be looked for in the program's own folder first: the
    // simulated shell finds nothing by name.
    result = 2;
  } else if (IsInternetExplorer(file)) {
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

namespace {

std::mutex g_answers_mutex;
std::deque<std::optional<std::u16string>> g_answers;

}  // namespace

// A 32-bit program on 64-bit Windows is given the x86 folder.
std::u16string ProgramFilesFolder() {
  const bool wow64 = IsWow64Process();
  std::u16string folder = EnvironmentVariable(wow64 ? u"ProgramFiles(x86)" : u"ProgramFiles");
  if (!folder.empty()) return folder;
  return wow64 ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
}

std::optional<std::u16string> BrowseForFolder(uintptr_t, std::u16string_view title,
                                              std::u16string_view displayName) {
  std::optional<std::u16string> answer;
  {
    std::lock_guard lock(g_answers_mutex);
    if (!g_answers.empty()) {
      answer = g_answers.front();
      g_answers.pop_front();
    }
  }
  Json::Value entry;
  entry["kind"] = "folder-picker";
  entry["title"] = cf::text::ToUtf8(title);
  entry["display_name"] = cf::text::ToUtf8(displayName);
  entry["answer"] = answer ? Json::Value(cf::text::ToUtf8(*answer)) : Json::Value();
  sim::AppendJournal(entry);
  return answer;
}

namespace sim {

void AnswerFolderPicker(std::optional<std::u16string> folder) {
  std::lock_guard lock(g_answers_mutex);
  g_answers.push_back(std::move(folder));
}

}  // namespace sim
}  // namespace platform
