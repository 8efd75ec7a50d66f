/*
 * Sends printf-style lines through one shared channel, prefixed "[uifw] ", to SetLogSink's sink.
 */
#include "uifw/log.h"

#include <cstdarg>

namespace uifw {
namespace {
cf::LogChannel g_channel("[uifw] ", 1024);
}

void SetLogSink(LogSink sink) { g_channel.SetSink(sink); }

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_channel.Write(format, args);
  va_end(args);
}

}  // namespace uifw
