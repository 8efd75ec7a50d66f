// The process service's decisions, the same on both platforms: which session,
// which token and which fallback each routine takes. The operating-system
// calls they rest on are in process_primitives.h.
#include "platform/process.h"

#include <utility>

#include "platform/process_primitives.h"
#include "platform/system_info.h"

namespace platform {

uint32_t GetSessionUserToken(Token* out) {
  out->Reset();
  uint32_t session = 0;
  const os::SessionSearch search = os::FindActiveSession(&session);
  if (search == os::SessionSearch::NoneActive) return kErrorNotFound;
  // Sessions that cannot be enumerated: ask for the console session 0.
  if (search == os::SessionSearch::Failed) session = 0;
  return os::QuerySessionUserToken(session, out);
}

uint32_t GetExplorerToken(Token* out) {
  out->Reset();
  const uint32_t explorer = os::FindExplorerProcess();
  if (explorer == 0) return kErrorNotFound;
  return os::OpenProcessTokenOf(explorer, os::ProcessAccess::QueryInformation, out);
}

// Windows 2000 has no terminal-services session token to ask for: the
// explorer route is the only one there, and the fallback everywhere else.
uint32_t GetUserToken(Token* out) {
  const WindowsVersion v = ReportedWindowsVersion();
  if (!(v.major == 5 && v.minor == 0) && GetSessionUserToken(out) == 0) return 0;
  return GetExplorerToken(out);
}

// An administrator under UAC holds a filtered token; its linked token is the
// elevated one.
uint32_t GetElevatedUserToken(Token* out) {
  if (GetSessionUserToken(out) != 0 && GetExplorerToken(out) != 0) return kNoToken;
  Token linked;
  if (os::QueryLinkedToken(*out, &linked)) *out = std::move(linked);
  return 0;
}

uint32_t GetOwnTokenInSession(Token* out) {
  out->Reset();
  uint32_t session = 0;
  // As for the session user's token: no active session is a failure; a failed
  // enumeration means session 0, except on Windows 6.x.
  const os::SessionSearch search = os::FindActiveSession(&session);
  if (search == os::SessionSearch::NoneActive) return kNoToken;
  if (search == os::SessionSearch::Failed) {
    if (ReportedWindowsVersion().major == 6) return kNoToken;
    session = 0;
  }
  return os::DuplicateOwnTokenIntoSession(session, out) ? 0 : kNoToken;
}

bool IsAdministratorToken(const Token& token) {
  return token.valid() && os::TokenHasAdministratorsGroup(token);
}

bool StartProcess(std::u16string_view command_line, bool show, uint32_t wait_ms) {
  return os::StartOwnProcess(command_line, show ? os::Window::Shown : os::Window::Hidden, wait_ms);
}

bool StartProcessAsUser(const Token& token, std::u16string_view command_line, bool show) {
  if (!token.valid()) return false;
  // When no block can be built, none is passed.
  os::EnvironmentBlock environment;
  environment.Build(token);
  return os::StartAsUser(token, command_line, show, environment);
}

bool StartWithShellToken(std::u16string_view command_line) {
  const uint32_t explorer = os::FindExplorerProcess();
  if (explorer == 0) return false;
  Token shell;
  if (os::OpenProcessTokenOf(explorer, os::ProcessAccess::All, &shell) != 0) return false;
  Token primary;
  if (!os::DuplicatePrimaryToken(shell, &primary)) return false;
  switch (os::StartWithToken(primary, command_line)) {
    case os::StartResult::Created:
      return true;
    case os::StartResult::Failed:
      return false;
    case os::StartResult::Unavailable:
      break;
  }
  // Windows XP and older: the installer's own token.
  return os::StartOwnProcess(command_line, os::Window::Unset, 0);
}

}  // namespace platform
