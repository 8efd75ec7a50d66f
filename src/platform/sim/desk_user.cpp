#include "platform/sim/desk_user.h"

#include <json/json.h>

#include <string>

#include "base/text.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sim/hardware_description.h"
#include "platform/sim/journal.h"
#include "platform/sim/tray_state.h"
#include "platform/sim/ui_script.h"
#include "platform/window.h"

namespace platform::sim {
namespace {

void JournalStep(const Json::Value& step, const std::string& file = {}, bool ok = true) {
  Json::Value entry;
  entry["kind"] = "desk";
  entry["step"] = step;
  if (!file.empty()) entry["file"] = file;
  entry["ok"] = ok;
  entry["ms"] = static_cast<Json::UInt64>(MonotonicMilliseconds());
  AppendJournal(entry);
}

}  // namespace

DeskUser::DeskUser() {
  const Json::Value user = DescriptionMember("user");
  if (!user.isObject() || !user["steps"].isArray() || user["steps"].empty()) return;
  const std::string folder = user.get("screenshots", "").asString();
  script_ = std::make_unique<UiScript>();
  for (const Json::Value& step : user["steps"]) {
    if (!step.isObject()) continue;
    // A screenshot is journalled with the file it wrote, when it is taken.
    if (!step["shot"].isString()) script_->Do([step] { JournalStep(step); });
    if (step["pause"].isUInt()) {
      script_->Pause(step["pause"].asUInt());
    } else if (step["wait_active"].isString()) {
      // Until a shown window with this title is the active one (a box has
      // opened), at most ten seconds.
      const std::u16string title = cf::text::FromUtf8(step["wait_active"].asString());
      script_->WaitUntil(
          [title] {
            const WindowHandle w = ActiveWindow();
            return w && IsWindowShown(w) && WindowTitle(w) == title;
          },
          10000);
    } else if (step["tray"].isUInt()) {
      const uint32_t id = step["tray"].asUInt();
      script_->Do([id] {
        for (const TrayIconState& icon : TrayIcons())
          if (icon.id == id) {
            ClickTrayIcon(icon.owner, id, 0x201);
            break;
          }
      });
    } else if (step["shot"].isString()) {
      const std::string name = step["shot"].asString();
      script_->Do([folder, name, step] {
        if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return;
        const std::string path = folder + "/" + name + ".png";
        JournalStep(step, path, SavePng(DesktopPicture(), cf::text::FromUtf8(path)));
      });
    } else if (step["click"].isArray() && step["click"].size() == 2) {
      const int x = step["click"][0].asInt(), y = step["click"][1].asInt();
      script_->Click([x, y] {
        const Rect r = WindowRect(ActiveWindow());
        return Point{r.left + x, r.top + y};
      });
    } else if (step["key"].isUInt()) {
      script_->Key(step["key"].asUInt());
    }
  }
  // Done: the person leaves the desk, and the loop waits as it would
  // without anyone there (a script that ran dry would end the windows).
  script_->Do([this] { script_.reset(); });
}

DeskUser::~DeskUser() = default;

}  // namespace platform::sim

namespace platform {

std::unique_ptr<Desk> AttachDesk() {
  struct SimDesk : Desk {
    sim::DeskUser user;
  };
  return std::make_unique<SimDesk>();
}

}  // namespace platform
