// An engine window for tests: keeps what the engine posted, in order.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_window.h"
#include "platform/threads.h"

namespace engine {

// Keeps what was posted, in order (any thread).
class RecordingWindow : public IEngineWindow {
 public:
  struct Posted {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    std::u16string text;
    intptr_t number = 0;
    bool operator==(const Posted&) const = default;
  };

  void Post(uint32_t message, uintptr_t wParam, std::u16string text, intptr_t number) override {
    std::lock_guard lock(mutex_);
    posted_.push_back({message, wParam, std::move(text), number});
  }
  std::vector<Posted> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  // The messages alone.
  std::vector<uint32_t> messages() const {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> out;
    for (const Posted& p : posted_) out.push_back(p.message);
    return out;
  }

 private:
  mutable platform::Mutex mutex_;
  std::vector<Posted> posted_;
};

}  // namespace engine
