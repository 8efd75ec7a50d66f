// The report's figures: finished runs counted per channel (company, tryno)
// and per day of their first record, handed out as JSON pieces (the report's
// head, then each channel, then the sum) to the page or to the JSON text, so
// that only one channel's document is held at a time.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "input.h"
#include "runs.h"

namespace report {

struct FigureOptions {
  // Days begin at midnight of this offset from UTC.
  int utcOffsetMinutes = 0;
};

// The runs of one channel on one day, or a sum of such.
struct Group {
  uint64_t steps[kStepCount] = {};
  std::vector<uint32_t> durations;  // seconds from the first record to the first package started
  std::map<std::pair<int, Code>, uint64_t> stops;         // (step, reason): runs that stopped there
  std::map<std::pair<int, Code>, uint64_t> failureCodes;  // (step, code): reports of it
  std::map<int64_t, uint64_t> windows;                    // Windows code (-1 unknown): runs
  uint64_t vm[3] = {}, vpn[3] = {};                       // not checked, no, yes
  uint64_t conversion[3] = {};                            // click id found, none, not reported
  std::map<int, uint64_t> uiEvents;                       // two-stage event: runs
  uint64_t windowReports = 0, exitConfirmed = 0, exitDeclined = 0, hiddenByUser = 0,
           startedByUser = 0, trayRestored = 0, customArea = 0, browsed = 0;
  std::map<int, uint64_t> updateStages;  // self-update stage (-1 no report): runs
  std::map<std::string, uint64_t> launchers;
  std::map<std::tuple<std::string, std::string, std::string, uint32_t, uint32_t>, uint64_t>
      crashes;  // (module, version, process, code, address): reports
  uint64_t crashedRuns = 0;
  std::set<uint32_t> kids;

  void Add(const Run& run);
  void Merge(const Group& other);
};

// Takes the figures a piece at a time.
class FigureSink {
 public:
  virtual ~FigureSink() = default;
  // generated, utcOffset, runGapSeconds, steps, input (the inputs' account), runs.
  virtual void Head(const Json::Value& head) = 0;
  // channel ("233/716" or "unknown"), known, company, tryno, kids, total
  // (every figure of the channel) and days (each day's funnel, time to
  // installed and where runs stopped).
  virtual void Channel(const Json::Value& channel) = 0;
  // Every figure of all channels together.
  virtual void Tail(const Json::Value& total) = 0;
};

// The figures as one JSON document: the head's members, "channels", "total".
class JsonText : public FigureSink {
 public:
  void Head(const Json::Value& head) override;
  void Channel(const Json::Value& channel) override;
  void Tail(const Json::Value& total) override;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool firstChannel_ = true;
};

class Figures {
 public:
  explicit Figures(FigureOptions options) : options_(options) {}

  void Add(const Run& run);
  uint64_t runs() const { return runs_; }

  // Everything, with the inputs' account, to `sink`.
  void Write(const InputSummary& inputs, FigureSink& sink) const;

 private:
  // Channels in number order, the runs of no known channel last.
  struct Channel {
    bool unknown = true;
    uint32_t company = 0, tryno = 0;
    friend auto operator<=>(const Channel&, const Channel&) = default;
  };
  std::string Day(const Run& run) const;

  FigureOptions options_;
  std::map<Channel, std::map<std::string, Group>> channels_;
  uint64_t runs_ = 0;
};

// "+08:00" for 480.
std::string OffsetText(int minutes);

}  // namespace report
