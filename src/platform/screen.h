// The screen as pixels: the whole virtual display (every monitor), for
// screenshots of what the user sees, tray and balloons included.
#pragma once

#include "platform/image.h"

namespace platform {

// The virtual display's pixels, opaque (alpha 0xFF), top row first; an empty
// Pixmap when there is no display or it cannot be read.
Pixmap CaptureScreen();

}  // namespace platform
