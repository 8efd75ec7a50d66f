/*
 * Probes a device path by opening it for reading with read and write sharing, and reports Opened,
 * Denied when access is refused, or Absent for every other failure.
 */
#include "platform/win/win32.h"

#include "platform/device.h"

namespace platform {

DeviceOpen OpenDeviceForReading(std::u16string_view path) {
  win::ScopedHandle h(::CreateFileW(win::W(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.valid()) return DeviceOpen::Opened;
  return ::GetLastError() == ERROR_ACCESS_DENIED ? DeviceOpen::Denied : DeviceOpen::Absent;
}

}  // namespace platform
