// Process launching on the simulated machine. The description's "session"
// member says whether the interactive session is active, whether explorer
// runs, what kind of user is logged on and which API calls fail. Every start
// is journalled; a path behind an executable host file really starts it with
// the parameters (without waiting beyond the caller's wait).
#include <json/json.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/sim/journal.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"

extern char** environ;

namespace platform {
namespace {

// A token of the simulated machine.
struct SimToken {
  std::string kind;  // "session_user", "explorer_user", "linked_elevated", "own_in_session"
  uint32_t session = 0;
  bool administrators = false;
};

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
// the filtered token, which still lists the Administrators group (deny-only).
SimToken UserToken(const char* kind, uint32_t session) {
  const auto& s = Session();
  return SimToken{kind, session, s.user == "admin"};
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

// Session id of the active session as WTSEnumerateSessionsW would find it;
// 0 when the enumeration fails (and *enumerated false).
uint32_t ActiveSession(bool* found, bool* enumerated) {
  *enumerated = !Fails("WTSEnumerateSessionsW");
  *found = *enumerated && Session().active;
  return *found ? Session().id : 0;
}

}  // namespace

void Token::Reset() {
  delete reinterpret_cast<SimToken*>(value_);
  value_ = 0;
}

uint32_t GetSessionUserToken(Token* out) {
  out->Reset();
  bool found = false, enumerated = false;
  const uint32_t session = ActiveSession(&found, &enumerated);
  if (enumerated && !found) return kErrorNotFound;
  // WTSQueryUserToken finds no user in session 0 (ERROR_NO_TOKEN).
  if (Fails("WTSQueryUserToken") || !found) return 1008;
  return Give(out, UserToken("session_user", session));
}

uint32_t GetExplorerToken(Token* out) {
  out->Reset();
  if (!Session().explorer) return kErrorNotFound;
  if (Fails("OpenProcessToken")) return 5;  // ERROR_ACCESS_DENIED
  return Give(out, UserToken("explorer_user", Session().id));
}

uint32_t GetElevatedUserToken(Token* out) {
  if (GetSessionUserToken(out) != 0 && GetExplorerToken(out) != 0) return kNoToken;
  if (Session().user == "admin" && !Fails("TokenLinkedToken"))
    return Give(out, SimToken{"linked_elevated", Get(*out)->session, true});
  return 0;
}

uint32_t GetOwnTokenInSession(Token* out) {
  out->Reset();
  bool found = false, enumerated = false;
  const uint32_t session = ActiveSession(&found, &enumerated);
  if (enumerated && !found) return kNoToken;
  if (!enumerated && ReportedWindowsVersion().major == 6) return kNoToken;
  if (Fails("SetTokenInformation")) return kNoToken;
  return Give(out, SimToken{"own_in_session", session, true});
}

bool IsAdministratorToken(const Token& token) {
  return token.valid() && Get(token)->administrators;
}

bool StartProcess(std::u16string_view command_line, bool show, uint32_t wait_ms) {
  const bool created = !Fails("CreateProcessW") && ProgramExists(command_line);
  if (created) RunHostProgram(command_line, wait_ms);
  return Journal("CreateProcessW", "own", 0, command_line, show, false, created);
}

bool StartProcessAsUser(const Token& token, std::u16string_view command_line, bool show) {
  if (!token.valid()) return false;
  const bool block = !Fails("CreateEnvironmentBlock");
  const bool created = !Fails("CreateProcessAsUserW") && ProgramExists(command_line);
  if (created) RunHostProgram(command_line, 0);
  return Journal("CreateProcessAsUserW", Get(token)->kind.c_str(), Get(token)->session,
                 command_line, show, block, created);
}

bool StartWithShellToken(std::u16string_view command_line) {
  if (!Session().explorer) return false;
  const bool with_token = !Fails("CreateProcessWithTokenW");
  const char* route = with_token ? "CreateProcessWithTokenW" : "CreateProcessW";
  const bool created = !Fails(route) && ProgramExists(command_line);
  if (created) RunHostProgram(command_line, 0);
  return Journal(route, with_token ? "explorer_user" : "own", with_token ? Session().id : 0,
                 command_line, true, false, created);
}

}  // namespace platform
