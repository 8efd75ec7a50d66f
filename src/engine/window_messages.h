// Every message number the worker, the windows and the download callbacks
// exchange, in one place so that a number is never given twice. (WM_USER is
// 0x400; the system's own messages are in platform/window.h.)
#pragma once

#include <cstdint>

namespace engine {

inline constexpr uint32_t kWmUser = 0x0400;

// To an animated box's frame window, wParam the run's number: the last
// opening frame is drawn (the box shows itself); the closing run has ended
// (the box ends its modal run).
inline constexpr uint32_t kMsgAnimationShown = 1026;
inline constexpr uint32_t kMsgAnimationClosed = 1027;

// From the window's worker (the detector sequence) to the main window.
inline constexpr uint32_t kMsgDownloadProgress = 1127;  // wParam: percent
inline constexpr uint32_t kMsgEndRun = 1130;
inline constexpr uint32_t kMsgEngineError = 1131;  // wParam: the engine's code
inline constexpr uint32_t kMsgInstallProgress = 1134;
inline constexpr uint32_t kMsgInstallSucceeded = 1136;
inline constexpr uint32_t kMsgInstallFailed = 1137;
// text: the package now downloading (the file's progress text).
inline constexpr uint32_t kMsgProgressText = kWmUser + 121;  // 1145

// The main window's own.
inline constexpr uint32_t kMsgTrayIcon = 1128;     // wParam: icon id, lParam: mouse message
inline constexpr uint32_t kMsgPathChecked = 1132;  // wParam: CheckInstallPath's code
inline constexpr uint32_t kMsgStartInstall = 1138;
// The window takes its channel's look (variants 1 to 5).
inline constexpr uint32_t kMsgApplyVariant = 1140;
// The worker asks for the recommendation pop-up (it waits for the answer).
inline constexpr uint32_t kMsgRecommend = 1141;

// The speed-download window: wParam kSpeedDownload* (engine_window.h) from
// the engine and from the window to its owner; from the main window, the
// percentage (wParam) and the failure.
inline constexpr uint32_t kMsgSpeedDownload = kWmUser + 118;  // 1142
inline constexpr uint32_t kMsgSpeedPercent = 1143;
inline constexpr uint32_t kMsgSpeedFailed = 1144;

// Numbers between 1128 and 1145 not named above (1129, 1133, 1135, 1139) are
// unused; a new message takes a number after 1145.

}  // namespace engine
