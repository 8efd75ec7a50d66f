// What the install engine tells the window that runs it, and what it asks the
// user through it. The engine only posts: every payload is an owned copy, so
// nothing the window reads later points into the engine or its
// configuration, which may be gone by then.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Message numbers (WM_USER is 0x400).
inline constexpr uint32_t kWmUser = 0x0400;
// wParam kSpeedDownload*: the speed-download window's events.
inline constexpr uint32_t kMsgSpeedDownload = kWmUser + 118;  // 1142
// text: the package now downloading (the file's progress text).
inline constexpr uint32_t kMsgProgressText = kWmUser + 121;  // 1145
// From the window's worker (the detector sequence).
inline constexpr uint32_t kMsgDownloadProgress = 1127;  // wParam: percent
inline constexpr uint32_t kMsgEndRun = 1130;
inline constexpr uint32_t kMsgEngineError = 1131;  // wParam: the engine's code
inline constexpr uint32_t kMsgInstallProgress = 1134;
inline constexpr uint32_t kMsgInstallSucceeded = 1136;
inline constexpr uint32_t kMsgInstallFailed = 1137;

// wParam values of kMsgSpeedDownload.
inline constexpr uintptr_t kSpeedRsValue = 1000;   // number: the "rs" switch of the param
inline constexpr uintptr_t kSpeedPopValue = 1001;  // number: the file's speedcomponentpop
inline constexpr uintptr_t kSpeedNoPop = 1002;     // no speed-component pop-up
inline constexpr uintptr_t kSpeedTitle = 1007;     // text: the file's title

class IEngineWindow {
 public:
  // Queues a message for the window's thread and returns at once.
  virtual void Post(uint32_t message, uintptr_t wParam, std::u16string text, intptr_t number) = 0;

 protected:
  ~IEngineWindow() = default;
};

// Asks the user about a recommended package over a background image: 1 when
// accepted.
class IRecommendationPrompt {
 public:
  virtual int Ask(std::u16string_view title, std::u16string_view backgroundPath) = 0;

 protected:
  ~IRecommendationPrompt() = default;
};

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
  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
};

}  // namespace engine
