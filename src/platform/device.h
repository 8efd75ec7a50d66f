// Devices opened by name ("\\.\Name") to learn whether a driver offers them.
// The handle is closed at once. The simulated machine answers from the
// "kernel_objects" entries of type "device" in its description.
#pragma once

#include <string_view>

namespace platform {

enum class DeviceOpen {
  Opened,  // the device exists and the open for reading worked
  Denied,  // the device exists but refused the open
  Absent,  // no such device
};

DeviceOpen OpenDeviceForReading(std::u16string_view path);

}  // namespace platform
