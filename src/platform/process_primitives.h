// The operating-system calls behind the launch routines, one thin wrapper
// each. process.cpp makes every decision over them (which session, which
// token, which fallback); each platform implements them: Windows with the API
// calls, the simulated machine from its description, journalling every start.
// Nothing outside the process service uses them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/process.h"

namespace platform::os {

enum class SessionSearch {
  Found,       // *session holds the first active session's id
  NoneActive,  // the enumeration worked but no session is active
  Failed,      // the enumeration itself failed (or is missing)
};
// WTSEnumerateSessionsW (version 1) on the local server: the first session in
// the WTSActive state. *session is 0 unless one was found.
SessionSearch FindActiveSession(uint32_t* session);

// WTSQueryUserToken (looked up in wtsapi32.dll at run time) for the session:
// 0, or GetLastError when the function is missing or the call fails.
uint32_t QuerySessionUserToken(uint32_t session, Token* out);

// Id of the first process in a process snapshot whose executable name is
// "explorer.exe" without regard to case; 0 when there is none.
uint32_t FindExplorerProcess();

// What the process is opened for before its token is taken.
enum class ProcessAccess { QueryInformation, All };
// OpenProcess with that access, then OpenProcessToken with TOKEN_ALL_ACCESS:
// 0, or the Windows error of the step that failed.
uint32_t OpenProcessTokenOf(uint32_t process_id, ProcessAccess access, Token* out);

// GetTokenInformation(TokenLinkedToken): true with the linked token in *out
// when the token has one.
bool QueryLinkedToken(const Token& token, Token* out);

// The token's group list (TokenGroups) holds the built-in Administrators SID
// (S-1-5-32-544), whatever the group's attributes.
bool TokenHasAdministratorsGroup(const Token& token);

// The installer's own token, opened with TOKEN_DUPLICATE | TOKEN_QUERY,
// duplicated with MAXIMUM_ALLOWED as a primary token at identification level,
// its TokenSessionId set to the session.
bool DuplicateOwnTokenIntoSession(uint32_t session, Token* out);

// DuplicateTokenEx with MAXIMUM_ALLOWED as a primary token at impersonation
// level.
bool DuplicatePrimaryToken(const Token& token, Token* out);

// A user environment block for a token: CreateEnvironmentBlock from
// userenv.dll (loaded at run time) without the installer's environment.
// Released with DestroyEnvironmentBlock, and the library unloaded, when the
// object goes.
class EnvironmentBlock {
 public:
  EnvironmentBlock() = default;
  ~EnvironmentBlock();
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
  // False (and no block) when the function is missing or fails.
  bool Build(const Token& token);
  bool built() const { return block_ != nullptr; }
  void* get() const { return block_; }

 private:
  void* block_ = nullptr;
  void* library_ = nullptr;  // the library that made the block
};

// How the new process's STARTUPINFO places its main window: left zeroed (only
// the size set), or STARTF_USESHOWWINDOW with a shown or a hidden window.
enum class Window { Unset, Shown, Hidden };

// CreateProcessW with the installer's token, environment and current folder,
// no inheritance, creation flags 0; Shown is SW_SHOWDEFAULT. When the process
// was created and wait_ms is not 0, waits for it at most that long.
bool StartOwnProcess(std::u16string_view command_line, Window window, uint32_t wait_ms);

// CreateProcessAsUserW (looked up in advapi32.dll at run time) with the
// token on "Winsta0\Default", SW_SHOW or SW_HIDE, NORMAL_PRIORITY_CLASS |
// CREATE_NEW_CONSOLE, and the environment block with
// CREATE_UNICODE_ENVIRONMENT when one was built.
bool StartAsUser(const Token& token, std::u16string_view command_line, bool show,
                 const EnvironmentBlock& environment);

enum class StartResult { Created, Failed, Unavailable };
// CreateProcessWithTokenW (looked up in advapi32.dll at run time) with no logon
// flags, a zeroed STARTUPINFO and creation flags 0. Unavailable: the function
// is missing (Windows XP and older).
StartResult StartWithToken(const Token& token, std::u16string_view command_line);

}  // namespace platform::os
