// Installer runs put together from their records.
//
// No record carries a process id. What they carry is the machine (idex, in
// every record's public block), the sender's clock, and for most of them the
// channel. Each installer process sends a few records exactly once and in a
// fixed order: the self-update check's report, conversion stage 1, conversion
// stage 2 or 3, the choice window's first UI event (two-stage flow only), the
// detector's stage 0 and stage 11, and the main window's closing UI report.
// Records of one machine are taken in the order the collector received them;
// a run goes on until one of those once-a-run records comes again or comes
// out of order (a new process has started), or until the machine has been
// silent for longer than a run can last.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "code_catalogue.h"
#include "telemetry/record_decoder.h"

namespace report {

// The steps of the funnel, in order.
enum Step : int {
  kStarted,     // any record
  kEngine,      // the detector started (stage 0)
  kConfigured,  // Init succeeded: configuration loaded and the tryno matched (stage 11 = 0)
  kChecked,     // the environment check passed (stage 21 = 0)
  kDownloaded,  // the download stage succeeded (the MD5 stage began)
  kVerified,    // the MD5 stage succeeded (the install stage began)
  kInstalled,   // at least one package was started (stage 51 = 0)
  kStepCount,
};

struct StepInfo {
  const char* id;
  const char* label;
};
const StepInfo& StepOf(int step);

// A code and where it was read.
struct Code {
  codes::Context context = codes::Context::kRunEnd;
  int64_t code = 0;
  friend bool operator<(const Code& a, const Code& b) {
    return a.context != b.context ? a.context < b.context : a.code < b.code;
  }
  friend bool operator==(const Code& a, const Code& b) = default;
};

struct Crash {
  std::string module, moduleVersion, process;
  uint32_t exceptionCode = 0, exceptionAddress = 0;
};

// Longer than a run can last: the detector's downloads give up after some
// 100 minutes of slices, the window waits 10 minutes for its worker.
inline constexpr int64_t kRunGapSeconds = 3 * 3600;

struct Run {
  std::string idex;
  // The channel: from the public block of the installer's own reports, else
  // from the channel fields of the launcher or crash report.
  bool channelKnown = false;
  bool channelFromPublic = false;
  uint32_t company = 0, tryno = 0, kid = 0;
  bool kidKnown = false;

  int64_t firstTime = 0, lastTime = 0;  // the sender's clock
  int64_t firstReceived = -1;           // the collector's clock, when known
  int64_t lastReceived = -1;
  uint64_t records = 0;
  int milestone = 0;  // the latest once-a-run record so far

  int reached = kStarted;  // the last step passed
  std::optional<Code>
      stopCode[kStepCount];  // the code that failed each step, as its stage reads it
  std::vector<std::pair<int, Code>> failures;  // every failing code, with its step
  bool downloadFailing = false;  // a failed download's check report came; its stage report follows
  int64_t installedTime = -1;

  bool osKnown = false;
  uint32_t osVersionCode = 0;
  int vm = -1, vpn = -1;  // -1 not checked, else 0 or 1
  int conversion = 0;     // 2 click id found, 3 none, 0 not reported
  int updateStage = -1;
  uint32_t uiEvents = 0;  // bit n: UI event n of the two-stage flow
  bool windowClosed = false;
  bool exitConfirmed = false, exitDeclined = false, hiddenByUser = false, startedByUser = false,
       trayRestored = false;
  uint32_t windowUiFlags = 0;
  bool launcherKnown = false;  // a launcher report came
  std::string launcher;        // the parent process's file name (empty: not found)
  std::vector<Crash> crashes;
  bool crashedLast = false;

  // The step where the run stopped (the one after `reached`) and why.
  Code StopReason() const;
};

// Joins records into runs, streaming: a run is handed over as soon as it is
// known to be over, so only the open run of each machine is kept.
class RunJoiner {
 public:
  using Finished = std::function<void(const Run&)>;
  explicit RunJoiner(Finished finished);

  // One decoded record whose first block is the public block. `receivedAt`
  // is the collector's time, or -1.
  void Add(const telemetry::DecodedRecord& record, int64_t receivedAt);
  // Hands over every open run.
  void Finish();

  size_t openRuns() const { return open_.size(); }

 private:
  void Close(const std::string& idex);
  void SweepQuietMachines();

  Finished finished_;
  std::unordered_map<std::string, Run> open_;
  int64_t latestReceived_ = -1;
  int64_t lastSweep_ = -1;
};

}  // namespace report
