// What is already on the machine: the product itself and where, the maker's
// driver-management product, another vendor's messenger, and the Windows
// version and processor (read once per process).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The product's folder ("ProgramPath" of its key) with a final backslash, or
// empty.
void GetVorelFolder(std::u16string& folder);
// The folder holds ostrun.exe, ostupd.exe and ostcore.exe.
bool IsVorelInstalled();
// The folder named by the driver-management product's uninstall entry holds
// oxtrel.exe and oxtrelupdate.exe.
bool IsOxtrelInstalled();
// {"vorel":0|1,"zembo":0|1}: the two probes above, for engine reports.
std::u16string GetInstalledProductsText();
// The messenger's folder holds bin\qq.exe and bin\IM.dll.
bool IsTimInstalled();
// Opens the messenger's bin\Timwp.exe with the parameters when it is there
// and parameters are given, else opens `file`; true when the shell succeeded.
bool OpenWithTim(std::u16string_view parameters, std::u16string_view file);

// Kinds of Windows.
inline constexpr int kWindowsUnknown = 0;
inline constexpr int kWindowsXp = 1;
inline constexpr int kWindows52 = 2;
inline constexpr int kWindowsVista = 3;
inline constexpr int kWindows7 = 4;
inline constexpr int kWindows8 = 800;
inline constexpr int kWindows81 = 801;
inline constexpr int kWindows64 = 900;        // version 6.4
inline constexpr int kWindows10First = 1000;  // build 10240; 1001 10586, ... 1010 19042
inline constexpr int kWindowsLater = 9999;

// Architectures of the record.
inline constexpr int kArchX86 = 0;
inline constexpr int kArchX64 = 1;
inline constexpr int kArchItanium = 2;
inline constexpr int kArchOther = 3;
inline constexpr int kArchArm64 = 4;

struct WindowsInfo {
  int32_t kind = kWindowsUnknown;
  int32_t major = 0;
  int32_t minor = 0;
  int32_t build = 0;
  int32_t servicePackMajor = 0;
  int32_t servicePackMinor = 0;
  int32_t architecture = kArchX86;
  int32_t processors = 0;
  bool wow64 = false;  // the installer runs on 64-bit Windows
  uint32_t ubr = 0;    // update build revision, 0 when absent
};

// The record of this process, made on first use.
const WindowsInfo& GetWindowsInfo();
// A fresh reading of the machine (what GetWindowsInfo keeps).
WindowsInfo ReadWindowsInfo();

}  // namespace app
