// What the simulated machine knows of a window beyond the platform's
// interface, for tests.
#pragma once

#include <string>

#include "platform/window.h"

namespace platform::sim {

// The icon file SetWindowIconFile last gave the window (empty: the
// executable's own icon).
std::u16string WindowIconFile(WindowHandle window);

}  // namespace platform::sim
