// The installer's text log (zent.log): lines from any thread, stamped with the
// local time, queued and appended to the file by one writer thread. Another
// process can silence it by resetting the log's named event.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/threads.h"

namespace app {

// Files that reached this size by the start of a run begin again empty.
inline constexpr int64_t kLogResetSize = 524288;
// Longest text of one line in bytes, before the time prefix.
inline constexpr size_t kLogLineMaxBytes = 499;
// How long Stop waits for the writer to finish its last lines.
inline constexpr int kLogStopTimeoutMs = 60000;

// Name of the manual-reset event that switches the log of process `pid` on
// (signalled) and off: "Global\BFD88F2D-0990-4de4-AD0F-764F5894389A-<pid>".
std::u16string LogSwitchEventName(uint32_t pid);

class InstallLog {
 public:
  InstallLog();
  // Stops the writer (see Stop).
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // Starts logging to a file (a Windows path). Does nothing when the log runs
  // already. Returns 0, or the Win32 error of the switch event, in which case
  // the log stays off.
  int Start(std::u16string_view path);

  // Queues one line while the switch event is signalled. The format is
  // printf's, in the system code page, for the conversions d i u x X o c s p
  // f e g and %%, with flags, width, precision and the sizes hh h l ll I64 z;
  // "%ws", "%ls" and "%S" take a const char16_t* (converted to the system
  // code page). The text is cut to kLogLineMaxBytes, never inside a
  // character.
  void Write(const char* format, ...);
  // Queues a UTF-16 line, converted to the system code page.
  void Write(std::u16string_view line);

  // Lets the writer append every queued line, waits for it up to
  // kLogStopTimeoutMs and closes the switch event. A writer that does not end
  // in time (a file system that hangs) is left to finish on its own; it is
  // never killed, since it may hold a lock. The log may be started again.
  void Stop();

  bool IsStarted() const;

  void SetStopTimeoutForTesting(int milliseconds) { stop_timeout_ms_ = milliseconds; }

 private:
  struct State;
  static void RunWriter(std::shared_ptr<State> state);
  void Queue(std::string text);

  mutable platform::Mutex control_;  // guards state_ only; never held while waiting
  std::shared_ptr<State> state_;     // null while stopped
  int stop_timeout_ms_ = kLogStopTimeoutMs;
};

// The log of the process; any thread may write to it. Never destroyed, so
// threads that still write while the process ends find it alive.
InstallLog& TheInstallLog();

// The text of a line as InstallLog::Write makes it (without the time prefix).
std::string FormatLogText(const char* format, ...);
std::string FormatLogTextV(const char* format, va_list args);

// Where to cut text in a code page so that it keeps at most max_bytes bytes
// and no character is split (double-byte code pages and UTF-8).
size_t CutPoint(std::string_view text, size_t max_bytes, uint32_t code_page);

}  // namespace app
