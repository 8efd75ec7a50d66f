// The launch routines every part of the installer uses to start programs:
// plain starts, starts on the interactive user's desktop, and the cascade for
// package setup programs. Stateless; each reports only whether the process was
// created.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// Results of LaunchPackageProgram.
inline constexpr int kLaunchStarted = 0;
inline constexpr int kLaunchNoRoute = 313;
inline constexpr int kLaunchEmptyPath = 314;
inline constexpr int kLaunchMissingFile = 315;

// Longest command line LaunchWithShellToken starts (its buffer holds 1024
// characters with the terminator).
inline constexpr size_t kShellCommandLineMax = 1023;

// "\"<path>\" <param>": the path quoted, one space, the parameters unchanged.
std::u16string LaunchCommandLine(std::u16string_view path, std::u16string_view param);

bool LaunchProcess(std::u16string_view path, std::u16string_view param, uint32_t wait_ms,
                   bool show);
bool LaunchAsDesktopUser(std::u16string_view path, std::u16string_view param, bool show);
bool LaunchWithUserToken(std::u16string_view path, std::u16string_view param, bool show);
bool LaunchWithShellToken(std::u16string_view path, std::u16string_view param);
int LaunchPackageProgram(std::u16string_view path, std::u16string_view param, bool show);

}  // namespace app
