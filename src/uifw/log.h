// The framework's log lines go to a sink the application sets (the
// installer's log); without one they are dropped.
#pragma once

#include "base/log_sink.h"

namespace uifw {

using LogSink = cf::LogSink;
void SetLogSink(LogSink sink);
void LogLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace uifw
