// The notification-area ("tray") icon of a window: added with an icon from
// the executable's resources, a tip and a callback message, its tip changed,
// balloons shown from it, and removed. An icon is named by its owner window
// and an id; the shell posts the callback message to the owner with the id in
// wparam and the mouse message (WM_LBUTTONDOWN, ...) in lparam.
//
// Windows: Shell_NotifyIconW. The simulated machine keeps the icons in memory,
// journals every operation ("kind": "tray") and lets tests click an icon
// (platform/sim/tray_state.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace platform {

// The longest texts the shell keeps, in UTF-16 units (its buffers less the
// terminating NUL); longer texts are cut.
inline constexpr size_t kTrayTipMax = 127;
inline constexpr size_t kTrayBalloonTitleMax = 63;
inline constexpr size_t kTrayBalloonTextMax = 255;

struct TrayIconSpec {
  WindowHandle owner = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  uint32_t iconResource = 0;  // an icon group of the executable
  std::u16string tip;
};

// Adds the icon, its tip cut to kTrayTipMax. False when the owner is no
// window, the icon cannot be loaded, the owner already has an icon with this
// id, or the shell refuses.
bool AddTrayIcon(const TrayIconSpec& spec);
// Replaces the tip of an icon that was added (cut like AddTrayIcon's).
bool SetTrayTip(WindowHandle owner, uint32_t id, std::u16string_view tip);
// Shows a balloon with the information icon from an icon that was added; the
// shell may show it for a shorter or longer time than `timeoutMs`.
bool ShowTrayBalloon(WindowHandle owner, uint32_t id, std::u16string_view title,
                     std::u16string_view text, uint32_t timeoutMs);
bool RemoveTrayIcon(WindowHandle owner, uint32_t id);

// `text` cut to at most `max` UTF-16 units without splitting a surrogate pair.
inline std::u16string_view CutTrayText(std::u16string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t n = max;
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;  // a lead without its trail
  return text.substr(0, n);
}

}  // namespace platform
