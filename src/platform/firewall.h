// The list of applications that Windows Firewall lets through (the firewall
// manager's authorised applications of the current profile).
#pragma once

#include <string_view>

namespace platform {

// Adds the program unless an enabled entry for it exists; removes the entry
// when one exists and is enabled. Both return 0, or the number of the step
// that failed (1 COM, 2 manager, 3 policy, 4 profile, 5 collection, 6 entry,
// 7 the change itself).
int FirewallAuthorise(std::u16string_view program_path, std::u16string_view name);
int FirewallRevoke(std::u16string_view program_path);
// True when an enabled entry for the program exists.
bool FirewallIsAuthorised(std::u16string_view program_path);

}  // namespace platform
