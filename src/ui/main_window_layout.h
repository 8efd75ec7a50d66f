// The main window's layout (11001) as its code sees it: the control ids
// and timers that main_window.cpp and variant_looks.cpp share.
#pragma once

#include <cstdint>

namespace ui::main_layout {

inline constexpr int32_t kCloseButton = 1, kMinimiseButton = 2, kBanner = 3;
// Page 100: start, the custom install area and its path checks.
inline constexpr int32_t kStartButton = 101, kCustomLink = 102, kBrowseButton = 104,
                         kPathEditId = 106, kArrow = 107, kRestoreLink = 150, kLicenceLink = 160;
// Page 200: the progress.
inline constexpr int32_t kStatusText = 201, kPercentText = 202, kProgressBar = 206;
inline constexpr int32_t kDoneButton = 401;
// Page 500 and the error text above it; the downloader look's title.
inline constexpr int32_t kErrorButton = 501, kErrorText = 507, kErrorButtonText = 508,
                         kDownloadTitle = 509;
inline constexpr int32_t kPage100 = 100, kPage200 = 200, kPage400 = 400, kPage500 = 500;
// The variant looks: the footer, head logo and title; the soft's logo,
// default icon and title; the version area with the privacy link.
inline constexpr int32_t kFooter = 601, kHeadLogo = 602, kTitle = 603, kSoftLogo = 604,
                         kDefaultIcon = 605, kSoftTitle = 606, kVersionArea = 700,
                         kVersionText = 701, kSizeText = 702, kPrivacyLink = 703;
// Scene 5: the turning halo, the icon frame, the logo (or the default icon),
// the measuring text and the rich text shown.
inline constexpr int32_t kHalo = 610, kIconFrame = 611, kScene5Logo = 612, kScene5Icon = 613,
                         kScene5Measure = 614, kScene5Line = 615;

inline constexpr uintptr_t kTimerInstall = 1, kTimerBanner = 2, kTimerAutoClose = 3,
                           kTimerScene5 = 4;

}  // namespace ui::main_layout
