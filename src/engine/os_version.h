// The Windows code the reports and the osversion condition use: which
// Windows the machine runs and whether it is 64-bit, in one number.
//
//   kind   Windows                        32-bit  64-bit
//   1..5   9x (1, 2), 2000 (3), NT 4 (4), 2003/XP x64 (5)  as kind
//   6      XP, service pack 2 or earlier  27      7
//   6      XP, service pack 3 or later    28      8
//   7      Vista                          9       10
//   8      7                              11      12
//   9      Server 2008 / 2008 R2          13      14
//   10     8                              15      16
//   11     8.1                            17      18
//   12     10                             19      20
//   other  11, servers from 2012, ...     0       0
#pragma once

#include <cstdint>
#include <optional>

#include "platform/system_info.h"

namespace engine {

// The code of this machine, worked out once per process.
uint32_t OsVersionCode();

// Forgets the code of OsVersionCode (tests that switch machines).
void ResetOsVersionCodeForTesting();

// The Windows kind of the table. `reported` is what the process is told
// (GetVersionEx, which Windows 8.1 and later answer with 6.2 unless the
// manifest names them); for 6.2 and later workstations the kind comes from
// `true_version`: major, minor and build of the running Windows (nothing
// when unknown: kind 10).
int OsVersionKind(const platform::WindowsVersion& reported,
                  const std::optional<platform::WindowsVersion>& true_version);

// The true version as OsVersionCode finds it: the version Windows reports
// about itself, or, when that is unknown, the file version of ntoskrnl.exe
// in the system folder.
std::optional<platform::WindowsVersion> TrueVersionForCode();

// The code of a kind; the service pack matters only for XP.
uint32_t OsVersionCodeOf(int kind, bool is64Bit, uint32_t servicePackMajor);

// Windows counts as 64-bit for the architectures Itanium (6), 7 and x64 (9).
bool Is64BitArchitecture(platform::Architecture architecture);

}  // namespace engine
