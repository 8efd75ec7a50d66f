// Entry of the installer. The start-up sequence arrives step by step; for now
// the executable describes the machine it runs on and says what is missing.
#include <cstdio>

#include "common/text.h"
#include "platform/codepage.h"
#include "platform/drive.h"
#include "platform/system_info.h"

int main() {
  using cf::text::ToUtf8;
  const auto v = platform::TrueWindowsVersion();
  std::printf("zentrel: Windows %u.%u build %u, %s%s, code page %u, computer %s\n", v.major, v.minor,
              v.build, platform::Is64BitWindows() ? "64-bit" : "32-bit",
              platform::IsWow64Process() ? " (WOW64 process)" : "", platform::SystemCodePage(),
              ToUtf8(platform::ComputerName()).c_str());
  std::printf("zentrel: temp folder %s\n", ToUtf8(platform::TempFolder()).c_str());
  for (char16_t letter : platform::LogicalDrives()) {
    platform::FreeSpace space;
    std::u16string root{letter, u':', u'\\'};
    platform::DiskFreeSpace(root, space);
    std::printf("zentrel: drive %c: type %u, bus %u, %llu MB free\n", static_cast<char>(letter),
                static_cast<unsigned>(platform::DriveTypeOf(letter)),
                static_cast<unsigned>(platform::GetBusType(letter)),
                static_cast<unsigned long long>(space.free_for_caller >> 20));
  }
  std::printf("zentrel: not built yet: start-up sequence, packet, engine, network, telemetry, windows\n");
  return 0;
}
