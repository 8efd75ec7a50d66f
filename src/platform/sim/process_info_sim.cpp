// Processes of the simulated machine, from its description:
//   "processes": [{"pid": 2024, "parent": 612, "image": "C:\\Windows\\explorer.exe",
//                  "created": 1000}]
//   "own_process": {"parent": 2024, "created": 5000}
//   "loaded_modules": ["SbieDll.dll"]
// The installer's own process is the host process (its id is the host's);
// a process that is not listed has exited.
#include <json/json.h>

#include "base/text.h"
#include "platform/process_info.h"
#include "platform/sim/hardware_description.h"
#include "platform/system_info.h"

namespace platform {
namespace {

using cf::text::FromUtf8;

const Json::Value* FindProcess(const Json::Value& list, uint32_t pid) {
  for (const auto& p : list)
    if (p.get("pid", 0).asUInt() == pid) return &p;
  return nullptr;
}

std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool QueryParentProcess(uint32_t process_id, ParentProcessInfo& out) {
  out = {};
  if (process_id == 0 || process_id == 4 || process_id == 8) return false;
  const Json::Value list = sim::DescriptionMember("processes");
  Json::Value own = sim::DescriptionMember("own_process");
  const Json::Value* child = nullptr;
  if (process_id == CurrentProcessId())
    child = own.isObject() ? &own : nullptr;
  else
    child = FindProcess(list, process_id);
  if (child == nullptr) return false;
  const uint32_t parent_id = child->get("parent", 0).asUInt();
  if (parent_id == 0 || parent_id == 8) return false;
  const Json::Value* parent = FindProcess(list, parent_id);
  if (parent == nullptr || !(*parent)["image"].isString()) return false;
  out.parent_id = parent_id;
  out.image_path = FromUtf8((*parent)["image"].asString());
  out.parent_created = parent->get("created", 0).asUInt64();
  out.child_created = child->get("created", 0).asUInt64();
  return !out.image_path.empty();
}

std::vector<std::u16string> RunningProcessNames() {
  std::vector<std::u16string> out;
  for (const auto& p : sim::DescriptionMember("processes"))
    if (p["image"].isString()) out.push_back(FileNameOf(FromUtf8(p["image"].asString())));
  return out;
}

bool IsModuleLoaded(std::u16string_view file_name) {
  for (const auto& m : sim::DescriptionMember("loaded_modules"))
    if (cf::text::EqualsIgnoreCase(FromUtf8(m.asString()), file_name)) return true;
  return false;
}

}  // namespace platform
