// The process entry and the main sequence of the installer.
#pragma once

#include <string_view>

namespace app {

// Name of the 4-byte section whose existence marks a running installer.
inline constexpr std::u16string_view kInstanceMarkerName =
    u"zentrel_{0A3C83FD-7B1D-4c3f-8932-190BA6D25F90}";
// Name under which the installer authorises itself in the firewall.
inline constexpr std::u16string_view kFirewallName = u"Zentrel";

// The machine-level override of the services (string values named config,
// collector, cityid, cityinfo, probe, sem, store, softdetail, image), read in the
// registry's 32-bit view before the channel's own section services.
inline constexpr std::u16string_view kServicesOverrideKey = u"SOFTWARE\\halvane\\Zentrel\\Services";

// Runs the installer for a command line (the text after the program path).
// Returns 0 in every case: the outcome is told by telemetry, not the exit code.
int ZentrelMain(std::u16string_view command_line);

// The main sequence: run context, working folder, log, packet, configuration,
// windows, teardown.
void MainRun(std::u16string_view command_line);

// A machine where nobody sits at the desk (staging, test runners): the
// DWORD value "Unattended" under this key (32-bit view) set to 1 makes every
// run headless, since no one could answer the window's error page or boxes.
inline constexpr std::u16string_view kUnattendedKey = u"SOFTWARE\\halvane\\Zentrel";
inline constexpr std::u16string_view kUnattendedValue = u"Unattended";

// How the main sequence shows itself: with its windows (the product), or
// headless, where the worker runs as the window would start it and the
// tray's texts go to the log (tests about other things, and the fallback
// when the window system cannot make the main window).
enum class Presentation { kWindows, kHeadless };
void SetPresentation(Presentation presentation);

// Authorise the installer's own executable in Windows Firewall while it runs,
// and withdraw it at the end. 0, or the number of the step that failed.
int AddFirewallException();
int RemoveFirewallException();

}  // namespace app
