// Starting processes: with the installer's own token, or with a token of the
// interactive user (terminal-services session, explorer process, linked
// elevated token, the installer's own token moved into the user's session).
// Every routine closes the handles it received; none reads an exit code. The
// routines are written once (process.cpp) over the operating-system calls of
// process_primitives.h, which each platform provides.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// A token handle owned by the caller; closed when the object goes.
class Token {
 public:
  Token() = default;
  ~Token() { Reset(); }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  Token(Token&& o) noexcept : value_(o.value_) { o.value_ = 0; }
  Token& operator=(Token&& o) noexcept {
    if (this != &o) {
      Reset();
      value_ = o.value_;
      o.value_ = 0;
    }
    return *this;
  }
  bool valid() const { return value_ != 0; }
  uintptr_t value() const { return value_; }
  void Reset();
  // Takes a handle (Windows: a HANDLE; sim: a token record).
  void Adopt(uintptr_t value) {
    Reset();
    value_ = value;
  }

 private:
  uintptr_t value_ = 0;
};

// Error the helpers return when every way to a token failed.
inline constexpr uint32_t kNoToken = 0xFFFFFFFFu;  // -1
inline constexpr uint32_t kErrorNotFound = 1168;   // ERROR_NOT_FOUND

// Token helpers: 0 on success (the token in *out) or a Windows error code.
uint32_t GetSessionUserToken(Token* out);
uint32_t GetExplorerToken(Token* out);
uint32_t GetUserToken(Token* out);
uint32_t GetElevatedUserToken(Token* out);
uint32_t GetOwnTokenInSession(Token* out);
// The token's groups hold the built-in Administrators SID (any attributes).
bool IsAdministratorToken(const Token& token);

// CreateProcessW with the installer's token; waits up to wait_ms (0: no wait)
// when the process was created.
bool StartProcess(std::u16string_view command_line, bool show, uint32_t wait_ms);
// CreateProcessAsUserW on the user's desktop with the token and a user
// environment block when one can be built.
bool StartProcessAsUser(const Token& token, std::u16string_view command_line, bool show);
// Starts the command line with a primary copy of the explorer process's token
// (CreateProcessWithTokenW; the installer's own token where that function is
// missing). Fails without an explorer process.
bool StartWithShellToken(std::u16string_view command_line);

// Ends this process with `code` at once, once the program's own teardown is
// done: no static object is destroyed and no exit handler runs, so a thread
// that was left to finish by itself (a report still waiting on a stalled
// collector) can never meet a destroyed object; it simply ends with the
// process.
[[noreturn]] void EndProcess(int code);

// What the machine gives the program for its run besides its windows: on
// the simulated machine, the person at its desk when the machine names one
// (their scripted input reaches the windows of the thread that attaches);
// nothing on Windows. Held for the run and released before EndProcess.
class Desk {
 public:
  virtual ~Desk() = default;
};
std::unique_ptr<Desk> AttachDesk();

}  // namespace platform
