// The notification area of the simulated machine: the icons live in this
// process, every request goes to the machine's journal as
// {"kind": "tray", "op": "add" | "tip" | "balloon" | "remove", ..., "ok": bool}
// and tests look at the icons or click one (tray_state.h). The icon resource
// is recorded as given; nothing is loaded.
#include <algorithm>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "platform/sim/journal.h"
#include "platform/sim/tray_state.h"
#include "platform/tray.h"

namespace platform {
namespace {

struct Tray {
  std::mutex mutex;
  std::vector<sim::TrayIconState> icons;
};

Tray& T() {
  static Tray tray;
  return tray;
}

// Forgets the icons of windows that are gone (the mutex is held).
void DropOrphansLocked(Tray& t) {
  std::erase_if(t.icons, [](const sim::TrayIconState& i) { return !IsAppWindow(i.owner); });
}

sim::TrayIconState* FindLocked(Tray& t, WindowHandle owner, uint32_t id) {
  DropOrphansLocked(t);
  auto it = std::find_if(t.icons.begin(), t.icons.end(), [&](const sim::TrayIconState& i) {
    return i.owner == owner && i.id == id;
  });
  return it == t.icons.end() ? nullptr : &*it;
}

Json::Value Entry(const char* op, WindowHandle owner, uint32_t id) {
  Json::Value entry;
  entry["kind"] = "tray";
  entry["op"] = op;
  entry["owner"] = static_cast<Json::UInt64>(owner);
  entry["id"] = id;
  return entry;
}

bool Journal(Json::Value entry, bool ok) {
  entry["ok"] = ok;
  sim::AppendJournal(entry);
  return ok;
}

}  // namespace

bool AddTrayIcon(const TrayIconSpec& spec) {
  const std::u16string tip(CutTrayText(spec.tip, kTrayTipMax));
  Json::Value entry = Entry("add", spec.owner, spec.id);
  entry["message"] = spec.callbackMessage;
  entry["icon"] = spec.iconResource;
  entry["tip"] = cf::text::ToUtf8(tip);
  Tray& t = T();
  std::lock_guard lock(t.mutex);
  if (!IsAppWindow(spec.owner) || FindLocked(t, spec.owner, spec.id)) return Journal(entry, false);
  sim::TrayIconState icon;
  icon.owner = spec.owner;
  icon.id = spec.id;
  icon.callbackMessage = spec.callbackMessage;
  icon.iconResource = spec.iconResource;
  icon.tip = tip;
  t.icons.push_back(std::move(icon));
  return Journal(entry, true);
}

bool SetTrayTip(WindowHandle owner, uint32_t id, std::u16string_view tip) {
  const std::u16string_view cut = CutTrayText(tip, kTrayTipMax);
  Json::Value entry = Entry("tip", owner, id);
  entry["tip"] = cf::text::ToUtf8(cut);
  Tray& t = T();
  std::lock_guard lock(t.mutex);
  sim::TrayIconState* icon = FindLocked(t, owner, id);
  if (!icon) return Journal(entry, false);
  icon->tip = cut;
  return Journal(entry, true);
}

bool ShowTrayBalloon(WindowHandle owner, uint32_t id, std::u16string_view title,
                     std::u16string_view text, uint32_t timeoutMs) {
  const std::u16string_view cut_title = CutTrayText(title, kTrayBalloonTitleMax);
  const std::u16string_view cut_text = CutTrayText(text, kTrayBalloonTextMax);
  Json::Value entry = Entry("balloon", owner, id);
  entry["title"] = cf::text::ToUtf8(cut_title);
  entry["text"] = cf::text::ToUtf8(cut_text);
  entry["timeout"] = timeoutMs;
  Tray& t = T();
  std::lock_guard lock(t.mutex);
  sim::TrayIconState* icon = FindLocked(t, owner, id);
  if (!icon) return Journal(entry, false);
  icon->balloonTitle = cut_title;
  icon->balloonText = cut_text;
  icon->balloonTimeoutMs = timeoutMs;
  ++icon->balloons;
  return Journal(entry, true);
}

bool RemoveTrayIcon(WindowHandle owner, uint32_t id) {
  Tray& t = T();
  std::lock_guard lock(t.mutex);
  const size_t removed = std::erase_if(
      t.icons, [&](const sim::TrayIconState& i) { return i.owner == owner && i.id == id; });
  return Journal(Entry("remove", owner, id), removed != 0);
}

namespace sim {

std::vector<TrayIconState> TrayIcons() {
  Tray& t = T();
  std::lock_guard lock(t.mutex);
  DropOrphansLocked(t);
  return t.icons;
}

bool ClickTrayIcon(WindowHandle owner, uint32_t id, uint32_t mouseMessage) {
  uint32_t message = 0;
  {
    Tray& t = T();
    std::lock_guard lock(t.mutex);
    const TrayIconState* icon = FindLocked(t, owner, id);
    if (!icon) return false;
    message = icon->callbackMessage;
  }
  return PostWindowMessage(owner, message, id, static_cast<intptr_t>(mouseMessage));
}

}  // namespace sim
}  // namespace platform
