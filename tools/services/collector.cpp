#include "collector.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "telemetry/install_report.h"

namespace services {
namespace {

constexpr std::string_view kAccepted = "[common]\r\nresult=1\r\n";
constexpr std::string_view kRefused = "[common]\r\nresult=0\r\n";

std::unique_ptr<Collector>& TheCollector() {
  static std::unique_ptr<Collector> collector;
  return collector;
}

// "stall-<ms>" or "stall-<ms>-<table>": the record is kept at once, the
// answer (the verdict) goes out after the pause, at most a minute; with a
// table, only records with a block of that table wait.
struct Stall {
  uint64_t ms = 0;
  std::string table;
};

std::optional<Stall> ParseStall(std::string_view name) {
  constexpr std::string_view kPrefix = "stall-";
  if (name.substr(0, kPrefix.size()) != kPrefix || name.size() == kPrefix.size())
    return std::nullopt;
  Stall stall;
  std::string_view rest = name.substr(kPrefix.size());
  const size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    stall.table = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (stall.table.empty() || rest.empty()) return std::nullopt;
  }
  for (const char c : rest) {
    if (c < '0' || c > '9' || stall.ms > 60000) return std::nullopt;
    stall.ms = stall.ms * 10 + static_cast<uint64_t>(c - '0');
  }
  if (stall.ms > 60000) return std::nullopt;
  return stall;
}

// The mode a name chooses: a stall answers the verdict.
std::optional<AnswerMode> ModeOf(std::string_view name, std::optional<Stall>& stall) {
  stall = ParseStall(name);
  return stall ? std::optional<AnswerMode>(AnswerMode::Verdict) : ParseAnswerMode(name);
}

void Answer(Collector& collector, const httplib::Request& req, httplib::Response& res,
            std::optional<AnswerMode> mode, std::optional<Stall> stall = std::nullopt) {
  if (HasQuery(req, "answer")) {
    mode = ModeOf(QueryValue(req, "answer"), stall);
    if (!mode) {
      res.status = 400;
      SetBody(res, "unknown answer mode", "text/plain");
      return;
    }
  }
  res.status = 200;
  std::string table;
  std::string answer = collector.Receive(req.body, mode, &table);
  if (stall && stall->ms > 0 && (stall->table.empty() || stall->table == table))
    std::this_thread::sleep_for(std::chrono::milliseconds(stall->ms));
  SetBody(res, answer, "application/octet-stream");
}

}  // namespace

std::optional<AnswerMode> ParseAnswerMode(std::string_view name) {
  if (name == "ok") return AnswerMode::Verdict;
  if (name == "bad-frame") return AnswerMode::BadFrame;
  if (name == "result0") return AnswerMode::ResultZero;
  if (name == "empty") return AnswerMode::Empty;
  return std::nullopt;
}

bool Collector::Open(const std::string& storePath, std::string* error) {
  return store_.Open(storePath.empty() ? ":memory:" : storePath, /*readOnly=*/false, error);
}

std::string Collector::Receive(std::string_view record, std::optional<AnswerMode> mode,
                               std::string* table) {
  const telemetry::DecodedRecord decoded = telemetry::DecodeRecord(record);
  store_.Append(record, static_cast<int64_t>(std::time(nullptr)), decoded);
  // The first block holds the identity; the second names the report.
  if (table && decoded.blocks.size() > 1) *table = std::string(decoded.blocks[1].tableName);

  switch (mode.value_or(defaultMode_)) {
    case AnswerMode::Verdict:
      return telemetry::FrameAnswer(decoded.ok ? kAccepted : kRefused);
    case AnswerMode::ResultZero:
      return telemetry::FrameAnswer(kRefused);
    case AnswerMode::Empty:
      return {};
    case AnswerMode::BadFrame: {
      std::string frame = telemetry::FrameAnswer(kAccepted);
      frame[0] = static_cast<char>(frame[0] + 1);
      return frame;
    }
  }
  return {};
}

bool ConfigureCollector(const std::string& storePath, const std::string& defaultMode,
                        std::string* error) {
  const std::optional<AnswerMode> mode = ParseAnswerMode(defaultMode.empty() ? "ok" : defaultMode);
  if (!mode) {
    if (error) *error = "unknown answer mode " + defaultMode;
    return false;
  }
  auto collector = std::make_unique<Collector>();
  if (!collector->Open(storePath, error)) return false;
  collector->SetDefaultMode(*mode);
  TheCollector() = std::move(collector);
  return true;
}

void AddCollectorRoutes(httplib::Server& server, const Listener&) {
  // Configured from the command line; a server that skipped that still
  // collects, in memory.
  if (!TheCollector()) ConfigureCollector("", "", nullptr);
  Collector* collector = TheCollector().get();
  if (!collector) return;
  server.Post("/c/", [collector](const httplib::Request& req, httplib::Response& res) {
    Answer(*collector, req, res, std::nullopt);
  });
  server.Post(R"(/answer/([a-z0-9_-]+)/c/)",
              [collector](const httplib::Request& req, httplib::Response& res) {
                std::optional<Stall> stall;
                const std::optional<AnswerMode> mode = ModeOf(req.matches[1].str(), stall);
                if (!mode) {
                  res.status = 404;
                  return;
                }
                Answer(*collector, req, res, mode, stall);
              });
}

}  // namespace services
