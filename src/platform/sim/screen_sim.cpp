// Stand-in until the simulated window manager draws the desktop: no pixels.
// (replaced by the window manager's desktop picture)
#include "platform/screen.h"

namespace platform {

Pixmap CaptureScreen() { return {}; }

}  // namespace platform
