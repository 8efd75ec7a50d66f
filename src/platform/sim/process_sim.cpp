// The operating-system calls behind process launching, on the simulated
// machine (the decisions over them are in process.cpp). The description's
// "session" member says whether the interactive session is active, whether
// explorer runs, what kind of user is logged on and which API calls fail.
// Every start is journalled; a path behind an executable host file really
// starts it with the parameters (without waiting beyond the caller's wait).
#include <json/json.h>
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ZENTREL_LEAK_CHECK_AT_END 1
#else
#define ZENTREL_LEAK_CHECK_AT_END 0
#endif
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/process_primitives.h"
#include "platform/sim/journal.h"
#include "platform/sim/machine.h"

extern char** environ;

namespace platform {
namespace {

// A token of the simulated machine.
struct SimToken {
  std::string kind;  // "session_user", "explorer_user", "linked_elevated", "own_in_session"
  uint32_t session = 0;
  bool administrators = false;
  bool linked = false;  // has a linked elevated token
};

// The id the explorer process has on every simulated machine.
constexpr uint32_t kExplorerProcessId = 2024;

const sim::MachineSpec::Session& Session() { return sim::CurrentMachine().spec().session; }

bool Fails(const char* api) {
  for (const auto& f : Session().failing)
    if (f == api) return true;
  return false;
}

const SimToken* Get(const Token& t) { return reinterpret_cast<const SimToken*>(t.value()); }

uint32_t Give(Token* out, SimToken token) {
  out->Adopt(reinterpret_cast<uintptr_t>(new SimToken(std::move(token))));
  return 0;
}

// The user's token as Windows hands it out: an administrator under UAC gets
// the filtered token, which still lists the Administrators group (deny-only)
// and has the elevated token linked.
SimToken UserToken(const char* kind, uint32_t session) {
  const bool admin = Session().user == "admin";
  return SimToken{kind, session, admin, admin};
}

// Splits parameters into arguments: blanks separate, double quotes group.
std::vector<std::string> SplitParameters(std::u16string_view param) {
  std::vector<std::string> out;
  std::u16string cur;
  bool quoted = false, any = false;
  for (char16_t c : param) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (any || !cur.empty()) out.push_back(cf::text::ToUtf8(cur));
      cur.clear();
      any = false;
    } else {
      cur += c;
    }
  }
  if (any || !cur.empty()) out.push_back(cf::text::ToUtf8(cur));
  return out;
}

// Splits "\"path\" params" back into its program and parameters.
bool SplitCommandLine(std::u16string_view line, std::u16string* path, std::u16string* param) {
  if (line.size() < 2 || line[0] != u'"') return false;
  const size_t close = line.find(u'"', 1);
  if (close == std::u16string_view::npos) return false;
  *path = std::u16string(line.substr(1, close - 1));
  size_t rest = close + 1;
  if (rest < line.size() && line[rest] == u' ') ++rest;
  *param = std::u16string(line.substr(rest));
  return true;
}

// CreateProcess finds the program the command line names.
bool ProgramExists(std::u16string_view command_line) {
  std::u16string path, param;
  return SplitCommandLine(command_line, &path, &param) && FileExists(path);
}

// Starts the host program behind the command line's path when there is one.
// Waits at most wait_ms; a child still running is reaped by a detached thread.
void RunHostProgram(std::u16string_view command_line, uint32_t wait_ms) {
  std::u16string path, param;
  if (!SplitCommandLine(command_line, &path, &param)) return;
  const auto host = sim::MapPath(path);
  if (!host || ::access(host->c_str(), X_OK) != 0) return;
  std::vector<std::string> args = SplitParameters(param);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host->c_str()));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, host->c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (wait_ms != 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
}

bool Journal(const char* route, const char* token_kind, uint32_t session,
             std::u16string_view command_line, bool show, bool environment_block, bool created) {
  Json::Value entry;
  entry["kind"] = "launch";
  entry["route"] = route;
  entry["token"] = token_kind;
  entry["session"] = session;
  entry["command_line"] = cf::text::ToUtf8(command_line);
  entry["show"] = show;
  entry["environment_block"] = environment_block;
  entry["created"] = created;
  sim::AppendJournal(entry);
  return created;
}

}  // namespace

void Token::Reset() {
  delete reinterpret_cast<SimToken*>(value_);
  value_ = 0;
}

namespace os {

SessionSearch FindActiveSession(uint32_t* session) {
  *session = 0;
  if (Fails("WTSEnumerateSessionsW")) return SessionSearch::Failed;
  if (!Session().active) return SessionSearch::NoneActive;
  *session = Session().id;
  return SessionSearch::Found;
}

uint32_t QuerySessionUserToken(uint32_t session, Token* out) {
  out->Reset();
  // Only the active session has a user logged on; any other (session 0 after
  // a failed enumeration) gives ERROR_NO_TOKEN.
  if (Fails("WTSQueryUserToken") || !Session().active || session != Session().id) return 1008;
  return Give(out, UserToken("session_user", session));
}

uint32_t FindExplorerProcess() { return Session().explorer ? kExplorerProcessId : 0; }

uint32_t OpenProcessTokenOf(uint32_t process_id, ProcessAccess, Token* out) {
  out->Reset();
  if (process_id != kExplorerProcessId || !Session().explorer)
    return 87;                              // ERROR_INVALID_PARAMETER
  if (Fails("OpenProcessToken")) return 5;  // ERROR_ACCESS_DENIED
  return Give(out, UserToken("explorer_user", Session().id));
}

bool QueryLinkedToken(const Token& token, Token* out) {
  if (!token.valid() || !Get(token)->linked || Fails("TokenLinkedToken")) return false;
  Give(out, SimToken{"linked_elevated", Get(token)->session, true, false});
  return true;
}

bool TokenHasAdministratorsGroup(const Token& token) {
  return token.valid() && Get(token)->administrators;
}

// The installer runs elevated: its own token lists the Administrators group.
bool DuplicateOwnTokenIntoSession(uint32_t session, Token* out) {
  out->Reset();
  if (Fails("SetTokenInformation")) return false;
  Give(out, SimToken{"own_in_session", session, true, false});
  return true;
}

bool DuplicatePrimaryToken(const Token& token, Token* out) {
  if (!token.valid()) return false;
  Give(out, *Get(token));
  return true;
}

EnvironmentBlock::~EnvironmentBlock() = default;

// The block is only a mark here: the started host program inherits the
// test's environment.
bool EnvironmentBlock::Build(const Token& token) {
  block_ = token.valid() && !Fails("CreateEnvironmentBlock") ? this : nullptr;
  return built();
}

bool StartOwnProcess(std::u16string_view command_line, Window window, uint32_t wait_ms) {
  const bool created = !Fails("CreateProcessW") && ProgramExists(command_line);
  if (created) RunHostProgram(command_line, wait_ms);
  return Journal("CreateProcessW", "own", 0, command_line, window != Window::Hidden, false,
                 created);
}

bool StartAsUser(const Token& token, std::u16string_view command_line, bool show,
                 const EnvironmentBlock& environment) {
  if (!token.valid()) return false;
  const bool created = !Fails("CreateProcessAsUserW") && ProgramExists(command_line);
  if (created) RunHostProgram(command_line, 0);
  return Journal("CreateProcessAsUserW", Get(token)->kind.c_str(), Get(token)->session,
                 command_line, show, environment.built(), created);
}

// Listing CreateProcessWithTokenW as failing stands for an advapi32 without
// it, as on Windows XP.
StartResult StartWithToken(const Token& token, std::u16string_view command_line) {
  if (Fails("CreateProcessWithTokenW")) return StartResult::Unavailable;
  if (!token.valid()) return StartResult::Failed;
  const bool created = ProgramExists(command_line);
  if (created) RunHostProgram(command_line, 0);
  Journal("CreateProcessWithTokenW", Get(token)->kind.c_str(), Get(token)->session, command_line,
          true, false, created);
  return created ? StartResult::Created : StartResult::Failed;
}

}  // namespace os

void EndProcess(int code) {
  std::fflush(nullptr);
#if ZENTREL_LEAK_CHECK_AT_END
  // The leak checker runs at exit, which is skipped here: it runs now.
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

}  // namespace platform
