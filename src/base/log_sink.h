// A subsystem's log lines (the network layer's, the UI framework's): they go
// to a sink the application sets (the installer's log); without one they are
// dropped. Each subsystem keeps one channel and its own short functions
// around it (net::LogLine, uifw::LogLine).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <string>

namespace cf {

using LogSink = void (*)(const std::string& line);

class LogChannel {
 public:
  // `prefix` starts every line; a line is cut to lineBytes - 1 bytes.
  constexpr LogChannel(const char* prefix, size_t lineBytes)
      : prefix_(prefix), lineBytes_(lineBytes) {}

  void SetSink(LogSink sink) { sink_.store(sink); }
  void Write(const char* format, va_list args) const;

 private:
  const char* const prefix_;
  const size_t lineBytes_;
  std::atomic<LogSink> sink_{nullptr};
};

}  // namespace cf
