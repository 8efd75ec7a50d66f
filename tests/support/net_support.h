// Shared pieces of the network tests: short engine timings, the engine's log
// lines, a progress recorder and the bytes of the server's generated files.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/transfer.h"
#include "services/blob.h"

namespace nettest {

// Collects the network layer's log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Lines() const;
  // Lines that start with the prefix.
  std::vector<std::string> Matching(const std::string& prefix) const;
};

// Engine timings for tests: slices of `slice_seconds`, `attempts` attempts,
// pauses counted instead of slept. Restores the previous timings.
class ShortTimings {
 public:
  ShortTimings(int slice_seconds, int attempts);
  ~ShortTimings();
  static int Pauses();

 private:
  net::TransferTimings previous_;
};

class ProgressRecorder : public net::IDownloadCallback {
 public:
  int OnProgress(int64_t total, double fraction, int reserved) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls;
    last_total = total;
    if (fraction > max_fraction) max_fraction = fraction;
    if (fraction < 0 || fraction > 1.0000001 || reserved != 0) bad_value = true;
    return abort ? 1 : 0;
  }
  void SetPartCount(int) override {}
  void SetPartIndex(int) override {}

  bool abort = false;
  int calls = 0;
  int64_t last_total = -1;
  double max_fraction = 0;
  bool bad_value = false;

 private:
  std::mutex mutex_;
};

// Sets an environment variable of the test process (as libcurl reads it) and
// restores its earlier value, or its absence, when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, previous_;
  bool had_previous_ = false;
};

inline std::string Blob(uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  services::BlobFill(offset, reinterpret_cast<uint8_t*>(bytes.data()), size);
  return bytes;
}

}  // namespace nettest
