// The notification area of the simulated machine, for tests: the icons the
// process shows and a click on one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform::sim {

struct TrayIconState {
  WindowHandle owner = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  uint32_t iconResource = 0;
  std::u16string tip;
  // The last balloon shown (empty texts before the first).
  std::u16string balloonTitle;
  std::u16string balloonText;
  uint32_t balloonTimeoutMs = 0;
  int balloons = 0;  // how many were shown
};

// The icons in the order they were added. Icons whose owner window is gone
// are dropped first, as the shell drops them when it next looks.
std::vector<TrayIconState> TrayIcons();

// What the shell does when the user clicks an icon: posts its callback
// message to the owner with the id in wparam and `mouseMessage` (0x201
// WM_LBUTTONDOWN, 0x204 WM_RBUTTONDOWN, ...) in lparam. False when there is
// no such icon or its owner is gone.
bool ClickTrayIcon(WindowHandle owner, uint32_t id, uint32_t mouseMessage);

}  // namespace platform::sim
