// What the install engine tells the window that runs it, and what it asks the
// user through it. The engine only posts: every payload is an owned copy, so
// nothing the window reads later points into the engine or its
// configuration, which may be gone by then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/window_messages.h"

namespace engine {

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

}  // namespace engine
