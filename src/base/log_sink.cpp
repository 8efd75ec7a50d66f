/*
 * Formats one line with the C library's vsnprintf into a lineBytes_ buffer, cutting longer text,
 * then passes prefix plus text to the sink, which is read once per call.
 */
#include "base/log_sink.h"

#include <cstdio>
#include <vector>

namespace cf {

void LogChannel::Write(const char* format, va_list args) const {
  const LogSink sink = sink_.load();
  if (!sink) return;
  std::vector<char> buffer(lineBytes_);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  sink(prefix_ + std::string(buffer.data()));
}

}  // namespace cf
