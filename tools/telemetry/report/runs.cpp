#include "runs.h"

#include <algorithm>

#include "engine/detector.h"
#include "telemetry/install_report.h"
#include "telemetry/table_layouts.h"

namespace report {
namespace {

using codes::Context;
using telemetry::DecodedRecord;

constexpr StepInfo kSteps[kStepCount] = {
    {"started", "started"},
    {"engine", "engine started"},
    {"configured", "configuration loaded"},
    {"checked", "machine checks passed"},
    {"downloaded", "downloaded"},
    {"verified", "verified (MD5)"},
    {"installed", "installed"},
};

// Check reports: a condition leaf's finding (result 2 VPN, 3 virtual
// machine), a download (result 2: it failed; its stage report follows).
constexpr uint64_t kLeafCheck = 30;
constexpr uint64_t kLeafVpn = 2, kLeafVirtualMachine = 3;
constexpr uint64_t kDownloadFailed = 2;

// The UI report of the main window carries its bit set of user actions
// (below 4); the two-stage flow's events are 4 and up.
constexpr uint64_t kFirstUiEvent = 4;

class Reader {
 public:
  Reader(const DecodedRecord& r, uint16_t table) : r_(r), table_(table) {}
  uint64_t N(std::string_view name) const {
    const telemetry::DecodedField* f = r_.Field(table_, name);
    return f ? f->number : 0;
  }
  std::string T(std::string_view name) const {
    const telemetry::DecodedField* f = r_.Field(table_, name);
    return f ? f->text : std::string();
  }

 private:
  const DecodedRecord& r_;
  uint16_t table_;
};

// The once-a-run records, in the order one process sends them (0: not one).
int Milestone(const DecodedRecord& r, uint16_t table) {
  const Reader f(r, table);
  switch (table) {
    case telemetry::kTableUpdateInfo:
      return 1;
    case telemetry::kTableOcpcInfo:
      return f.N("stage") == 1 ? 2 : 3;
    case telemetry::kTableUiInfo: {
      const uint64_t action = f.N("action");
      if (action == kFirstUiEvent) return 4;  // the choice window was shown
      return action < kFirstUiEvent ? 7 : 0;  // the main window's closing report
    }
    case telemetry::kTableStage: {
      const uint64_t event = f.N("event");
      return event == engine::kEventInit ? 5 : event == engine::kEventInitResult ? 6 : 0;
    }
    default:
      return 0;
  }
}

// Codes that come from a condition: a package whose condition does not hold
// is skipped without failing its stage.
bool IsConditionCode(uint64_t code) { return code >= 200 && code <= 204; }

// The tables whose public block names the channel.
bool CarriesChannel(uint16_t table) {
  switch (table) {
    case telemetry::kTableStage:
    case telemetry::kTableCheck:
    case telemetry::kTablePair:
    case telemetry::kTableText:
    case telemetry::kTableDetail:
    case telemetry::kTableUiInfo:
      return true;
    default:
      return false;
  }
}

void Reach(Run& run, int step) { run.reached = std::max(run.reached, step); }

void Fail(Run& run, int step, Code code, bool decidesStage) {
  run.failures.emplace_back(step, code);
  if (decidesStage) run.stopCode[step] = code;
}

void ApplyStage(Run& run, const Reader& f, int64_t time) {
  const uint64_t event = f.N("event");
  const uint64_t result = f.N("result");
  const int64_t code = static_cast<int64_t>(result);
  run.osKnown = true;
  run.osVersionCode = static_cast<uint32_t>(f.N("osVersionCode"));
  switch (event) {
    case engine::kEventInit:
      Reach(run, kEngine);
      break;
    case engine::kEventInitResult:
      if (result == 0)
        Reach(run, kConfigured);
      else
        Fail(run, kConfigured, {Context::kInit, code}, true);
      break;
    case engine::kEventEnvironment:
      Reach(run, kConfigured);
      break;
    case engine::kEventEnvironmentResult:
      if (result == 0)
        Reach(run, kChecked);
      else
        Fail(run, kChecked, {Context::kEnvironment, code}, true);
      break;
    case engine::kEventDownload:
      Reach(run, kChecked);
      break;
    case engine::kEventDownloadFile:
      // After a failed download's check report the result is the transfer's
      // code (libcurl's or the HTTP status; 0 when it had none).
      if (run.downloadFailing)
        Fail(run, kDownloaded, {Context::kTransfer, code}, true);
      else if (result != 0)
        Fail(run, kDownloaded, {Context::kDownloadPass, code}, !IsConditionCode(result));
      run.downloadFailing = false;
      break;
    case engine::kEventVerify:
      Reach(run, kDownloaded);
      break;
    case engine::kEventVerifyFile:
      if (result != 0) Fail(run, kVerified, {Context::kVerify, code}, true);
      break;
    case engine::kEventInstall:
      Reach(run, kVerified);
      break;
    case engine::kEventInstallFile:
      if (result == 0) {
        Reach(run, kInstalled);
        if (run.installedTime < 0) run.installedTime = time;
      } else {
        Fail(run, kInstalled, {Context::kInstall, code}, !IsConditionCode(result));
      }
      break;
    default:
      break;
  }
}

void ApplyEvent(Run& run, const DecodedRecord& r, uint16_t table, int64_t time) {
  const Reader f(r, table);
  switch (table) {
    case telemetry::kTableStage:
      ApplyStage(run, f, time);
      break;
    case telemetry::kTableCheck: {
      const uint64_t kind = f.N("kind"), result = f.N("result");
      const int found = f.N("value") != 0 ? 1 : 0;
      if (kind == kLeafCheck && result == kLeafVirtualMachine) run.vm = std::max(run.vm, found);
      if (kind == kLeafCheck && result == kLeafVpn) run.vpn = std::max(run.vpn, found);
      if (kind == engine::kCheckDownload && result == kDownloadFailed) run.downloadFailing = true;
      break;
    }
    case telemetry::kTableOcpcInfo: {
      const uint64_t stage = f.N("stage");
      if (stage == 2 || stage == 3) run.conversion = static_cast<int>(stage);
      break;
    }
    case telemetry::kTableUpdateInfo:
      run.updateStage = static_cast<int>(std::min<uint64_t>(f.N("first"), 1000));
      break;
    case telemetry::kTableUiInfo: {
      const uint64_t action = f.N("action");
      if (action >= kFirstUiEvent) {
        if (action < 32) run.uiEvents |= 1u << action;
      } else {
        run.windowClosed = true;
        run.windowUiFlags = static_cast<uint32_t>(action);
        run.exitConfirmed = f.N("flagA") != 0;
        run.hiddenByUser = f.N("flagB") != 0;
        run.startedByUser = f.N("flagC") != 0;
        run.trayRestored = f.N("flagD") != 0;
        run.exitDeclined = f.N("extra") != 0;
      }
      break;
    }
    case telemetry::kTableProcessInfo:
      run.launcherKnown = true;
      run.launcher = f.T("parentName");
      break;
    case telemetry::kTableDumpInfo:
      run.crashes.push_back({f.T("moduleName"), f.T("moduleVersion"), f.T("processName"),
                             static_cast<uint32_t>(f.N("exceptionCode")),
                             static_cast<uint32_t>(f.N("exceptionAddress"))});
      break;
    default:
      break;
  }
  run.crashedLast = table == telemetry::kTableDumpInfo;
  // The launcher and crash reports name the channel in their own fields.
  if (!run.channelKnown &&
      (table == telemetry::kTableProcessInfo || table == telemetry::kTableDumpInfo)) {
    run.channelKnown = true;
    run.company = static_cast<uint32_t>(f.N("companyId"));
    run.tryno = static_cast<uint32_t>(f.N("trynoId"));
  }
}

}  // namespace

const StepInfo& StepOf(int step) { return kSteps[step]; }

Code Run::StopReason() const {
  const int step = reached + 1;
  if (step >= kStepCount) return {};
  if (stopCode[step]) return *stopCode[step];
  auto end = [](int64_t why) { return Code{Context::kRunEnd, why}; };
  if (crashedLast) return end(codes::kCrashed);
  if (exitConfirmed) return end(codes::kExitConfirmed);
  if (uiEvents & (1u << 5)) return end(codes::kChoiceClosed);
  if (uiEvents & (1u << 11)) return end(codes::kChoiceErrorExit);
  // A package skipped for its condition does not fail its stage, but when
  // nothing else is known it is the nearest reason.
  for (auto it = failures.rbegin(); it != failures.rend(); ++it)
    if (it->first == step) return it->second;
  if (step == kEngine && windowClosed) return end(codes::kSoftwareManager);
  if (step == kEngine && updateStage == 0) return end(codes::kUpdateHandedOver);
  return end(codes::kNoFurtherRecord);
}

RunJoiner::RunJoiner(Finished finished) : finished_(std::move(finished)) {}

void RunJoiner::Add(const DecodedRecord& record, int64_t receivedAt) {
  const telemetry::DecodedField* idexField = record.Field(telemetry::kTablePublic, "idex");
  if (!idexField) return;
  const Reader pub(record, telemetry::kTablePublic);
  const int64_t time = static_cast<int64_t>(pub.N("time"));
  const uint16_t table = record.blocks.size() > 1 ? record.blocks[1].tableId : 0;
  const int milestone = table ? Milestone(record, table) : 0;

  auto found = open_.find(idexField->text);
  if (found != open_.end()) {
    const Run& run = found->second;
    // The collector's clock when both records have it, else the sender's.
    const bool quiet = receivedAt >= 0 && run.lastReceived >= 0
                           ? receivedAt - run.lastReceived > kRunGapSeconds
                           : time - run.lastTime > kRunGapSeconds;
    if ((milestone && milestone <= run.milestone) || quiet) {
      Close(idexField->text);
      found = open_.end();
    }
  }
  if (found == open_.end()) {
    found = open_.emplace(idexField->text, Run{}).first;
    Run& run = found->second;
    run.idex = idexField->text;
    run.firstTime = time;
    run.firstReceived = receivedAt;
  }
  Run& run = found->second;
  ++run.records;
  run.lastTime = time;
  if (receivedAt >= 0) run.lastReceived = receivedAt;
  run.milestone = std::max(run.milestone, milestone);
  if (CarriesChannel(table) && !run.channelFromPublic) {
    run.channelKnown = run.channelFromPublic = true;
    run.company = static_cast<uint32_t>(pub.N("companyId"));
    run.tryno = static_cast<uint32_t>(pub.N("trynoId"));
  }
  // Condition leaves send their check reports without the kid.
  if (!run.kidKnown && (table == telemetry::kTableStage || table == telemetry::kTableUiInfo)) {
    run.kidKnown = true;
    run.kid = static_cast<uint32_t>(pub.N("kid"));
  }
  if (table) ApplyEvent(run, record, table, time);

  if (receivedAt > latestReceived_) latestReceived_ = receivedAt;
  SweepQuietMachines();
}

void RunJoiner::Close(const std::string& idex) {
  auto found = open_.find(idex);
  if (found == open_.end()) return;
  const Run run = std::move(found->second);
  open_.erase(found);
  finished_(run);
}

// Machines silent for longer than a run lasts have ended their runs: handing
// them over keeps only the machines of the last hours in memory. Only the
// collector's clock is trusted for this; senders' clocks differ.
void RunJoiner::SweepQuietMachines() {
  if (latestReceived_ < 0 || latestReceived_ - lastSweep_ < 3600) return;
  lastSweep_ = latestReceived_;
  std::vector<std::string> quiet;
  for (const auto& [idex, run] : open_)
    if (run.lastReceived >= 0 && latestReceived_ - run.lastReceived > kRunGapSeconds)
      quiet.push_back(idex);
  for (const std::string& idex : quiet) Close(idex);
}

void RunJoiner::Finish() {
  std::vector<std::string> all;
  all.reserve(open_.size());
  for (const auto& entry : open_) all.push_back(entry.first);
  std::sort(all.begin(), all.end());
  for (const std::string& idex : all) Close(idex);
}

}  // namespace report
