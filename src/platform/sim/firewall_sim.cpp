// The firewall of the simulated machine: its authorised applications are a
// list in firewall.json in the machine folder ("available": false in the
// description's "firewall" member makes the manager unavailable).
#include <utility>

#include "base/text.h"
#include "platform/firewall.h"
#include "platform/sim/machine.h"
#include "platform/sim/state_file.h"

namespace platform {
namespace {

template <typename F>
void WithList(F&& op) {
  sim::UpdateStateList("firewall", std::forward<F>(op));
}

int FindEntry(const Json::Value& list, std::u16string_view program) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i)
    if (cf::text::EqualsIgnoreCase(cf::text::FromUtf8(list[i]["path"].asString()), program))
      return static_cast<int>(i);
  return -1;
}

}  // namespace

bool FirewallIsAuthorised(std::u16string_view program_path) {
  bool enabled = false;
  if (!sim::CurrentMachine().spec().firewall_available) return false;
  WithList([&](Json::Value& list) {
    const int i = FindEntry(list, program_path);
    enabled = i >= 0 && list[i].get("enabled", true).asBool();
    return false;
  });
  return enabled;
}

int FirewallAuthorise(std::u16string_view program_path, std::u16string_view name) {
  if (!sim::CurrentMachine().spec().firewall_available) return 2;
  WithList([&](Json::Value& list) {
    const int i = FindEntry(list, program_path);
    if (i >= 0 && list[i].get("enabled", true).asBool()) return false;
    Json::Value entry;
    entry["path"] = cf::text::ToUtf8(program_path);
    entry["name"] = cf::text::ToUtf8(name);
    entry["enabled"] = true;
    if (i >= 0)
      list[i] = entry;
    else
      list.append(entry);
    return true;
  });
  return 0;
}

int FirewallRevoke(std::u16string_view program_path) {
  if (!sim::CurrentMachine().spec().firewall_available) return 2;
  WithList([&](Json::Value& list) {
    const int i = FindEntry(list, program_path);
    if (i < 0 || !list[i].get("enabled", true).asBool()) return false;
    Json::Value removed;
    list.removeIndex(static_cast<Json::ArrayIndex>(i), &removed);
    return true;
  });
  return 0;
}

}  // namespace platform
