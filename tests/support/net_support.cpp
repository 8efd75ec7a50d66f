#include "support/net_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <atomic>
#include <cstdlib>

#include "net/curl_support.h"

namespace nettest {
namespace {

std::mutex lines_mutex;
std::vector<std::string> lines;
std::atomic<int> pauses{0};

void Collect(const std::string& line) {
  std::lock_guard<std::mutex> lock(lines_mutex);
  lines.push_back(line);
}

void CountPause(int) { ++pauses; }

}  // namespace

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(lines_mutex);
  lines.clear();
  net::SetLogSink(Collect);
}

LogCapture::~LogCapture() { net::SetLogSink(nullptr); }

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(lines_mutex);
  return lines;
}

std::vector<std::string> LogCapture::Matching(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : Lines()) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

ShortTimings::ShortTimings(int slice_seconds, int attempts) {
  net::TransferTimings t;
  t.slice_seconds = slice_seconds;
  t.max_attempts = attempts;
  t.sleep_ms = CountPause;
  pauses = 0;
  previous_ = net::SetTimingsForTesting(t);
}

ShortTimings::~ShortTimings() { net::SetTimingsForTesting(previous_); }

int ShortTimings::Pauses() { return pauses; }

namespace {

void SetVariable(const std::string& name, const char* value) {
#if defined(_WIN32)
  // Both the C runtime's copy and the process environment.
  _putenv_s(name.c_str(), value ? value : "");
  ::SetEnvironmentVariableA(name.c_str(), value);
#else
  if (value) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* previous = std::getenv(name)) {
    had_previous_ = true;
    previous_ = previous;
  }
  SetVariable(name_, value);
}

ScopedEnv::~ScopedEnv() { SetVariable(name_, had_previous_ ? previous_.c_str() : nullptr); }

}  // namespace nettest
