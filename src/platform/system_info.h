// What the machine tells about itself: Windows version, architecture, folders,
// names, the tick count and the code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct WindowsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t service_pack_major = 0;
  uint32_t service_pack_minor = 0;
  std::u16string csd_version;  // "Service Pack 1" or empty
  uint8_t product_type = 1;    // 1 workstation, 2 domain controller, 3 server
};

// The version the process is told (GetVersionEx: depends on the manifest's
// compatibility list and on compatibility shims).
WindowsVersion ReportedWindowsVersion();
// The version Windows really is (RtlGetVersion).
WindowsVersion TrueWindowsVersion();

// PROCESSOR_ARCHITECTURE_* of the machine (GetNativeSystemInfo).
enum class Architecture : uint16_t {
  X86 = 0,
  Arm = 5,
  Ia64 = 6,
  Amd64 = 9,
  Arm64 = 12,
  Unknown = 0xFFFF,
};
Architecture NativeArchitecture();
bool Is64BitWindows();
// True for a 32-bit process on 64-bit Windows.
bool IsWow64Process();
// Number of logical processors (GetSystemInfo).
uint32_t ProcessorCount();

// A GUID in its four fields; all zero when none could be made.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
// A new random GUID (CoCreateGuid).
Guid NewGuid();

std::u16string WindowsFolder();      // "C:\Windows"
std::u16string SystemFolder();       // "C:\Windows\system32"
std::u16string SystemWow64Folder();  // "C:\Windows\SysWOW64"; empty on 32-bit Windows
std::u16string TempFolder();         // the user's temporary folder, with a final backslash
std::u16string ComputerName();
// Full path of the running executable (GetModuleFileName of the process).
std::u16string ExecutablePath();
// Value of an environment variable of the process, or empty.
std::u16string EnvironmentVariable(std::u16string_view name);
// As ExpandEnvironmentStrings: every "%NAME%" of a known variable replaced by its
// value; unknown names stay as written. Empty text on failure.
std::u16string ExpandEnvironment(std::u16string_view text);
// The command line of the process after the program path and the blanks that
// follow it (Windows reads GetCommandLine and ignores argc/argv; the sim joins
// the arguments, quoting those with blanks).
std::u16string CommandLineTail(int argc, char** argv);
// Id of the calling process.
uint32_t CurrentProcessId();

uint32_t TickCount();  // milliseconds since start, wrapping at 2^32
uint64_t TickCount64();

uint32_t SystemCodePage();         // GetACP: 936 on Simplified Chinese Windows
uint16_t UserDefaultUILanguage();  // LANGID, 0x0804 on Simplified Chinese Windows

}  // namespace platform
