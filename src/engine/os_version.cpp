/*
 * Works out one number per process for the running Windows. OsVersionCode takes the version
 * reported to the process, gets the true version from the platform or else from the version
 * resource of ntoskrnl.exe, and turns both into a kind with OsVersionKind. OsVersionCodeOf then
 * maps that kind to the code, using the native architecture and the service pack. The result is
 * cached in g_code under g_mutex, so every later call returns the first answer until
 * ResetOsVersionCodeForTesting clears it.
 */
#include "engine/os_version.h"

#include <vector>

#include "common/file_version_info.h"
#include "platform/threads.h"
#include "platform/version_resource.h"

namespace engine {
namespace {

constexpr uint8_t kWorkstation = 1;  // VER_NT_WORKSTATION

platform::Mutex g_mutex;
// Empty until OsVersionCode first runs or after a reset. It is only touched while g_mutex is held.
std::optional<uint32_t> g_code;

std::optional<platform::WindowsVersion> KernelFileVersion() {
  // A 32-bit process on 64-bit Windows finds the kernel through the alias of
  // the real system folder.
  const std::u16string folder = platform::IsWow64Process()
                                    ? platform::WindowsFolder() + u"\\Sysnative"
                                    : platform::SystemFolder();
  std::vector<uint8_t> block;
  if (!platform::ReadVersionResource(folder + u"\\ntoskrnl.exe", block)) return std::nullopt;
  const std::optional<cf::FixedFileInfo> info = cf::ReadFixedFileInfo(block);
  if (!info) return std::nullopt;
  platform::WindowsVersion v;
  // The high word of the most significant half is the major version, its low word the minor, and
  // the high word of the least significant half the build. 10.0.22621 thus gives kind 13 further
  // on.
  v.major = info->file_version_ms >> 16;
  v.minor = info->file_version_ms & 0xFFFF;
  v.build = info->file_version_ls >> 16;
  return v;
}

int KindFromTrueVersion(const std::optional<platform::WindowsVersion>& v) {
  if (!v) return 10;
  // Only the low 16 bits count: a build of 0xF0005A00 reads as 23040.
  const uint32_t build = v->build & 0xFFFF;
  if (v->major == 6 && v->minor == 3) return 11;
  if (v->major == 6 && v->minor == 4) return 12;
  // Build 21995 itself still gives 12, and 22000 gives 13, which OsVersionCodeOf maps to 0.
  if (v->major == 10 && v->minor == 0) return build > 21995 ? 13 : 12;
  return 10;
}

}  // namespace

bool Is64BitArchitecture(platform::Architecture architecture) {
  const auto a = static_cast<uint16_t>(architecture);
  return a == 6 || a == 7 || a == 9;
}

int OsVersionKind(const platform::WindowsVersion& reported,
                  const std::optional<platform::WindowsVersion>& true_version) {
  const uint32_t major = reported.major, minor = reported.minor;
  const bool workstation = reported.product_type == kWorkstation;
  // Every major version of 4 or below shares kind 4.
  if (major <= 4) return 4;
  if (major == 5) {
    switch (minor) {
      case 0:
        return 3;
      case 1:
        return 6;
      case 2:
        return 5;
      default:
        return 0;
    }
  }
  if (major == 6 && minor <= 1) {
    // Any product type other than workstation, such as server or domain controller, gives kind 9
    // for both 6.0 and 6.1.
    if (!workstation) return 9;
    return minor == 0 ? 7 : 8;
  }
  // 6.2 and later.
  return workstation ? KindFromTrueVersion(true_version) : 0;
}

uint32_t OsVersionCodeOf(int kind, bool is64Bit, uint32_t servicePackMajor) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return static_cast<uint32_t>(kind);
    case 6:
      // Kind 6 is the only kind whose code depends on the service pack.
      if (servicePackMajor <= 2) return is64Bit ? 7 : 27;
      return is64Bit ? 8 : 28;
    case 7:
      return is64Bit ? 10 : 9;
    case 8:
      return is64Bit ? 12 : 11;
    case 9:
      return is64Bit ? 14 : 13;
    case 10:
      return is64Bit ? 16 : 15;
    case 11:
      return is64Bit ? 18 : 17;
    case 12:
      return is64Bit ? 20 : 19;
    default:
      return 0;
  }
}

std::optional<platform::WindowsVersion> TrueVersionForCode() {
  const platform::WindowsVersion v = platform::TrueWindowsVersion();
  // A major version of 0 means the platform does not know, so the kernel file is read instead.
  if (v.major != 0) return v;
  return KernelFileVersion();
}

uint32_t OsVersionCode() {
  // The lock covers both the check and the store, so concurrent first calls work out the code
  // once.
  std::lock_guard lock(g_mutex);
  if (!g_code) {
    const platform::WindowsVersion reported = platform::ReportedWindowsVersion();
    const int kind = OsVersionKind(reported, TrueVersionForCode());
    g_code = OsVersionCodeOf(kind, Is64BitArchitecture(platform::NativeArchitecture()),
                             reported.service_pack_major);
  }
  return *g_code;
}

void ResetOsVersionCodeForTesting() {
  std::lock_guard lock(g_mutex);
  g_code.reset();
}

}  // namespace engine
