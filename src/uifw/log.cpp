#include "uifw/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace uifw {
namespace {
std::atomic<LogSink> g_sink{nullptr};
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void LogLine(const char* format, ...) {
  const LogSink sink = g_sink.load();
  if (!sink) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  sink(std::string("[uifw] ") + buffer);
}

}  // namespace uifw
