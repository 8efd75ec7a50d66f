/*
 * Tallies finished runs into Groups keyed by channel and by local day, then writes them out
 * through a FigureSink. Figures::Add routes each run to its channel's day Group, whose Add updates
 * every counter. Write emits the head first, then for each channel the per-day groups in brief
 * with their merge as the channel's full total, and finally the merge of all channel totals.
 * GroupJson turns a Group into JSON, using Share, Percentile and ByCount for derived figures.
 * JsonText concatenates the pieces into one document and needs Head, each Channel, then Tail in
 * that order.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace report {
namespace {

using codes::Context;

// Shares as fractions with four decimals.
double Share(uint64_t part, uint64_t whole) {
  // Part 1 of whole 3 gives round(3333.33)/10000 = 0.3333. A zero whole gives 0 instead of
  // dividing by zero.
  return whole ? std::round(10000.0 * static_cast<double>(part) / static_cast<double>(whole)) /
                     10000.0
               : 0.0;
}

// The nearest-rank percentile of sorted values.
uint32_t Percentile(const std::vector<uint32_t>& sorted, double p) {
  // Nearest rank is ceil(p·n), one-based: for five values, p 0.5 gives rank 3 and p 0.9 gives rank
  // 5, so sorted[2] and sorted[4]. Clamping keeps p 0 at the first value; sorted must not be
  // empty.
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

std::string Hex(uint32_t value) {
  char text[16];
  // Eight uppercase hex digits with the prefix and terminator fit in the 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

Json::Value CodeJson(int step, const Code& code, const char* countName, uint64_t count) {
  Json::Value v;
  // The numeric step index is written as its StepOf id, not as a number.
  v["step"] = StepOf(step).id;
  v["context"] = std::string(codes::ContextName(code.context));
  v["code"] = static_cast<Json::Int64>(code.code);
  v["meaning"] = codes::Describe(code.context, code.code);
  v[countName] = static_cast<Json::UInt64>(count);
  return v;
}

// Entries of a count map, largest first, ties in key order.
template <class Map>
std::vector<typename Map::const_iterator> ByCount(const Map& map) {
  std::vector<typename Map::const_iterator> out;
  for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it);
  // The iterators start in key order, and stable_sort keeps that order among equal counts.
  std::stable_sort(out.begin(), out.end(), [](auto a, auto b) { return a->second > b->second; });
  return out;
}

// Names the three slots of a count array in index order.
Json::Value Triple(const uint64_t (&counts)[3], const char* none, const char* no, const char* yes) {
  Json::Value v;
  v[none] = static_cast<Json::UInt64>(counts[0]);
  v[no] = static_cast<Json::UInt64>(counts[1]);
  v[yes] = static_cast<Json::UInt64>(counts[2]);
  return v;
}

// A group's figures; a day's are its funnel, time to installed and stops.
Json::Value GroupJson(const Group& g, bool everything) {
  Json::Value out;
  // The started step's count is the base for every shareOfStarted and is reported as the group's
  // runs.
  const uint64_t started = g.steps[kStarted];
  out["runs"] = static_cast<Json::UInt64>(started);

  Json::Value funnel(Json::arrayValue);
  for (int s = 0; s < kStepCount; ++s) {
    Json::Value step;
    step["step"] = StepOf(s).id;
    step["label"] = StepOf(s).label;
    step["runs"] = static_cast<Json::UInt64>(g.steps[s]);
    step["shareOfStarted"] = Share(g.steps[s], started);
    // The first step has no step before it, so its share of the previous is fixed at 1.0.
    step["shareOfPrevious"] = s ? Share(g.steps[s], g.steps[s - 1]) : 1.0;
    funnel.append(step);
  }
  out["funnel"] = funnel;

  Json::Value time;
  time["runs"] = static_cast<Json::UInt64>(g.durations.size());
  // Without any installed run, the median and p90 are JSON null, not zero.
  if (!g.durations.empty()) {
    // Sorted on a copy because the group is const.
    std::vector<uint32_t> sorted = g.durations;
    std::sort(sorted.begin(), sorted.end());
    time["medianSeconds"] = Percentile(sorted, 0.5);
    time["p90Seconds"] = Percentile(sorted, 0.9);
  } else {
    time["medianSeconds"] = Json::Value();
    time["p90Seconds"] = Json::Value();
  }
  out["timeToInstalled"] = time;

  Json::Value stops(Json::arrayValue);
  for (const auto& [key, count] : g.stops)
    stops.append(CodeJson(key.first, key.second, "runs", count));
  out["stops"] = stops;
  // Day groups stop here; the remaining figures appear only in channel and overall totals.
  if (!everything) return out;
  Json::Value failures(Json::arrayValue);
  for (const auto& [key, count] : g.failureCodes)
    failures.append(CodeJson(key.first, key.second, "reports", count));
  out["failureCodes"] = failures;

  Json::Value env;
  Json::Value windows(Json::arrayValue);
  uint64_t bits[3] = {};  // unknown, 32, 64
  for (auto it : ByCount(g.windows)) {
    Json::Value w;
    // A negative code is the unknown-Windows bucket set by Group::Add; its runs count as unknown
    // bitness.
    if (it->first < 0) {
      w["code"] = Json::Value();
      w["name"] = "not reported";
      w["bits"] = 0;
      bits[0] += it->second;
    } else {
      const codes::WindowsCode wc = codes::Windows(static_cast<uint32_t>(it->first));
      w["code"] = static_cast<Json::Int64>(it->first);
      w["name"] = std::string(wc.name);
      w["bits"] = wc.bits;
      // Bitness other than 32 or 64 falls into the unknown slot.
      bits[wc.bits == 32 ? 1 : wc.bits == 64 ? 2 : 0] += it->second;
    }
    w["runs"] = static_cast<Json::UInt64>(it->second);
    windows.append(w);
  }
  env["windows"] = windows;
  env["bits"] = Triple(bits, "unknown", "32", "64");
  env["virtualMachine"] = Triple(g.vm, "notChecked", "notDetected", "detected");
  env["vpn"] = Triple(g.vpn, "notChecked", "notDetected", "detected");
  Json::Value launchers(Json::arrayValue);
  for (auto it : ByCount(g.launchers)) {
    Json::Value l;
    // An empty launcher name is shown as not found.
    l["name"] = it->first.empty() ? "(not found)" : it->first;
    l["runs"] = static_cast<Json::UInt64>(it->second);
    launchers.append(l);
  }
  env["launchers"] = launchers;
  out["environment"] = env;

  Json::Value twoStage;
  Json::Value events(Json::arrayValue);
  for (const auto& [action, count] : g.uiEvents) {
    Json::Value e;
    e["event"] = action;
    e["meaning"] = codes::Describe(Context::kUiEvent, action);
    e["runs"] = static_cast<Json::UInt64>(count);
    events.append(e);
  }
  twoStage["events"] = events;
  Json::Value window;
  window["reports"] = static_cast<Json::UInt64>(g.windowReports);
  window["exitConfirmed"] = static_cast<Json::UInt64>(g.exitConfirmed);
  window["exitDeclined"] = static_cast<Json::UInt64>(g.exitDeclined);
  window["hiddenByUser"] = static_cast<Json::UInt64>(g.hiddenByUser);
  window["startedByUser"] = static_cast<Json::UInt64>(g.startedByUser);
  window["trayRestored"] = static_cast<Json::UInt64>(g.trayRestored);
  window["customAreaOpened"] = static_cast<Json::UInt64>(g.customArea);
  window["folderBrowsed"] = static_cast<Json::UInt64>(g.browsed);
  twoStage["mainWindow"] = window;
  out["choices"] = twoStage;

  out["conversion"] = Triple(g.conversion, "clickIdFound", "noClickId", "notReported");

  Json::Value update(Json::arrayValue);
  for (const auto& [stage, count] : g.updateStages) {
    Json::Value u;
    // A negative stage marks runs with no self-update report and is written as null.
    u["stage"] = stage < 0 ? Json::Value() : Json::Value(stage);
    u["meaning"] = stage < 0 ? std::string("no self-update report (an update relaunch, or lost)")
                             : codes::Describe(Context::kUpdateStage, stage);
    u["runs"] = static_cast<Json::UInt64>(count);
    update.append(u);
  }
  out["selfUpdate"] = update;

  Json::Value crashes;
  crashes["runs"] = static_cast<Json::UInt64>(g.crashedRuns);
  Json::Value reports(Json::arrayValue);
  for (auto it : ByCount(g.crashes)) {
    const auto& [module, version, process, code, address] = it->first;
    Json::Value c;
    c["module"] = module;
    c["moduleVersion"] = version;
    c["process"] = process;
    // Code and address are shown as eight-digit hex, while the map key keeps them numeric.
    c["exceptionCode"] = Hex(code);
    c["meaning"] = codes::Describe(Context::kException, code);
    c["address"] = Hex(address);
    c["reports"] = static_cast<Json::UInt64>(it->second);
    reports.append(c);
  }
  crashes["reports"] = reports;
  out["crashes"] = crashes;
  return out;
}

Json::Value InputJson(const InputSummary& inputs) {
  Json::Value in;
  Json::Value list(Json::arrayValue);
  for (const InputStatus& s : inputs.inputs) {
    Json::Value i;
    i["name"] = s.name;
    i["kind"] = s.kind;
    i["records"] = static_cast<Json::UInt64>(s.records);
    // An empty problem text becomes null.
    i["problem"] = s.problem.empty() ? Json::Value() : Json::Value(s.problem);
    list.append(i);
  }
  in["inputs"] = list;
  in["records"] = static_cast<Json::UInt64>(inputs.records);
  in["used"] = static_cast<Json::UInt64>(inputs.used);
  Json::Value troubles(Json::arrayValue);
  for (const auto& [what, t] : inputs.troubles) {
    Json::Value v;
    v["trouble"] = what;
    v["records"] = static_cast<Json::UInt64>(t.count);
    Json::Value examples(Json::arrayValue);
    for (const std::string& e : t.examples) examples.append(e);
    v["examples"] = examples;
    troubles.append(v);
  }
  in["unused"] = troubles;
  return in;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  // No indentation puts each value on one line, which JsonText relies on for one channel per line.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, value);
}

}  // namespace

std::string OffsetText(int minutes) {
  char text[16];
  const int m = std::abs(minutes);
  // The sign comes from minutes, while hours and minutes use the absolute value: -90 gives
  // "-01:30".
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', m / 60, m % 60);
  return text;
}

void Group::Add(const Run& run) {
  // Steps count cumulatively: a run that reached step 2 adds one to steps 0, 1 and 2, so no step's
  // count exceeds the one before it.
  for (int s = 0; s <= run.reached; ++s) ++steps[s];
  // Durations are clamped into uint32 range, so an installed time before the first time gives 0.
  if (run.reached == kInstalled)
    durations.push_back(static_cast<uint32_t>(
        std::clamp<int64_t>(run.installedTime - run.firstTime, 0, UINT32_MAX)));
  else
    ++stops[{run.reached + 1, run.StopReason()}];
  for (const auto& failure : run.failures) ++failureCodes[failure];
  // Runs with no OS report share the key -1.
  ++windows[run.osKnown ? static_cast<int64_t>(run.osVersionCode) : -1];
  // vm and vpn must lie in -1..1 and map to slots 0..2: not checked, not detected, detected.
  ++vm[run.vm + 1];
  ++vpn[run.vpn + 1];
  // Conversion 2 counts as click id found, 3 as no click id, and any other value as not reported.
  ++conversion[run.conversion == 2 ? 0 : run.conversion == 3 ? 1 : 2];
  // Each set bit of the uiEvents mask counts one run for that event number.
  for (int action = 0; action < 32; ++action)
    if (run.uiEvents & (1u << action)) ++uiEvents[action];
  // Main-window counters only count runs that reported the window closing; flag bit 0 is the
  // custom area and bit 1 folder browsing.
  if (run.windowClosed) {
    ++windowReports;
    exitConfirmed += run.exitConfirmed;
    exitDeclined += run.exitDeclined;
    hiddenByUser += run.hiddenByUser;
    startedByUser += run.startedByUser;
    trayRestored += run.trayRestored;
    customArea += (run.windowUiFlags & 1) != 0;
    browsed += (run.windowUiFlags & 2) != 0;
  }
  ++updateStages[run.updateStage];
  if (run.launcherKnown) ++launchers[run.launcher];
  for (const Crash& c : run.crashes)
    ++crashes[{c.module, c.moduleVersion, c.process, c.exceptionCode, c.exceptionAddress}];
  crashedRuns += !run.crashes.empty();
  // kids is a set, so a kid seen in many runs is listed once.
  if (run.kidKnown) kids.insert(run.kid);
}

void Group::Merge(const Group& o) {
  for (int s = 0; s < kStepCount; ++s) steps[s] += o.steps[s];
  durations.insert(durations.end(), o.durations.begin(), o.durations.end());
  // Adds counts key by key, creating keys absent from this group.
  auto add = [](auto& into, const auto& from) {
    for (const auto& [key, count] : from) into[key] += count;
  };
  add(stops, o.stops);
  add(failureCodes, o.failureCodes);
  add(windows, o.windows);
  add(uiEvents, o.uiEvents);
  add(updateStages, o.updateStages);
  add(launchers, o.launchers);
  add(crashes, o.crashes);
  for (int i = 0; i < 3; ++i) {
    vm[i] += o.vm[i];
    vpn[i] += o.vpn[i];
    conversion[i] += o.conversion[i];
  }
  windowReports += o.windowReports;
  exitConfirmed += o.exitConfirmed;
  exitDeclined += o.exitDeclined;
  hiddenByUser += o.hiddenByUser;
  startedByUser += o.startedByUser;
  trayRestored += o.trayRestored;
  customArea += o.customArea;
  browsed += o.browsed;
  crashedRuns += o.crashedRuns;
  kids.insert(o.kids.begin(), o.kids.end());
}

std::string Figures::Day(const Run& run) const {
  // The time the collector received the first record is preferred, and a negative firstReceived
  // falls back to the run's own first time. Adding the offset before gmtime_r makes the UTC
  // calendar date equal the date at that offset: 23:30 UTC with offset +60 falls on the next day.
  const int64_t at = (run.firstReceived >= 0 ? run.firstReceived : run.firstTime) +
                     int64_t{options_.utcOffsetMinutes} * 60;
  const std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  // A time gmtime_r cannot convert gives "?" as its own day.
  if (!::gmtime_r(&t, &tm)) return "?";
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

void Figures::Add(const Run& run) {
  ++runs_;
  // Unknown channels zero company and tryno so all such runs share one key.
  const Channel channel{!run.channelKnown, run.channelKnown ? run.company : 0,
                        run.channelKnown ? run.tryno : 0};
  channels_[channel][Day(run)].Add(run);
}

void Figures::Write(const InputSummary& inputs, FigureSink& sink) const {
  Json::Value head;
  // The generation time is always UTC, whatever the offset.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char generated[32];
  std::strftime(generated, sizeof generated, "%Y-%m-%dT%H:%M:%SZ", &tm);
  head["generated"] = generated;
  head["utcOffset"] = OffsetText(options_.utcOffsetMinutes);
  head["runGapSeconds"] = static_cast<Json::Int64>(kRunGapSeconds);
  Json::Value steps(Json::arrayValue);
  for (int s = 0; s < kStepCount; ++s) {
    Json::Value step;
    step["id"] = StepOf(s).id;
    step["label"] = StepOf(s).label;
    steps.append(step);
  }
  head["steps"] = steps;
  head["input"] = InputJson(inputs);
  head["runs"] = static_cast<Json::UInt64>(runs_);
  sink.Head(head);

  Group everything;
  for (const auto& [channel, days] : channels_) {
    Json::Value c;
    c["known"] = !channel.unknown;
    c["company"] = channel.unknown ? Json::Value() : Json::Value(channel.company);
    c["tryno"] = channel.unknown ? Json::Value() : Json::Value(channel.tryno);
    c["channel"] = channel.unknown
                       ? std::string("unknown")
                       : std::to_string(channel.company) + "/" + std::to_string(channel.tryno);
    Group total;
    Json::Value dayList(Json::arrayValue);
    // Days come in string order, which for YYYY-MM-DD is date order; each is written in brief and
    // merged into the channel total.
    for (const auto& [day, group] : days) {
      Json::Value d = GroupJson(group, /*everything=*/false);
      d["day"] = day;
      dayList.append(d);
      total.Merge(group);
    }
    Json::Value kids(Json::arrayValue);
    // Kids are listed from the channel total, which merged every day's set.
    for (uint32_t kid : total.kids) kids.append(kid);
    c["kids"] = kids;
    c["total"] = GroupJson(total, /*everything=*/true);
    c["days"] = dayList;
    sink.Channel(c);
    everything.Merge(total);
  }
  // The sum of all channels goes last, after every channel has been sent.
  sink.Tail(GroupJson(everything, /*everything=*/true));
}

// One member a line, a channel a line: big reports stay greppable.
void JsonText::Head(const Json::Value& head) {
  // Head starts the text anew and must come first; each member ends with a comma because
  // "channels" always follows.
  text_ = "{";
  for (const std::string& name : head.getMemberNames())
    text_ += "\n" + Compact(Json::Value(name)) + ":" + Compact(head[name]) + ",";
  text_ += "\n\"channels\":[";
}

void JsonText::Channel(const Json::Value& channel) {
  // Only the first channel omits the leading comma.
  text_ += (firstChannel_ ? "\n" : ",\n") + Compact(channel);
  firstChannel_ = false;
}

void JsonText::Tail(const Json::Value& total) {
  // Closes the channel array and the document, which is complete only after Tail.
  text_ += "],\n\"total\":" + Compact(total) + "\n}\n";
}

}  // namespace report
