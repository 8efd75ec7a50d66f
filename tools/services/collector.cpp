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

// "stall-<ms>": the record is kept at once, the answer (the verdict) goes
// out after the pause, at most a minute.
std::optional<uint64_t> ParseStall(std::string_view name) {
  constexpr std::string_view kPrefix = "stall-";
  if (name.substr(0, kPrefix.size()) != kPrefix || name.size() == kPrefix.size())
    return std::nullopt;
  uint64_t ms = 0;
  for (const char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9' || ms > 60000) return std::nullopt;
    ms = ms * 10 + static_cast<uint64_t>(c - '0');
  }
  if (ms > 60000) return std::nullopt;
  return ms;
}

void Answer(Collector& collector, const httplib::Request& req, httplib::Response& res,
            std::optional<AnswerMode> mode, uint64_t stall_ms = 0) {
  if (HasQuery(req, "answer")) {
    const std::string name = QueryValue(req, "answer");
    const std::optional<uint64_t> stall = ParseStall(name);
    mode = stall ? std::optional<AnswerMode>(AnswerMode::Verdict) : ParseAnswerMode(name);
    if (!mode) {
      res.status = 400;
      SetBody(res, "unknown answer mode", "text/plain");
      return;
    }
    stall_ms = stall.value_or(0);
  }
  res.status = 200;
  std::string answer = collector.Receive(req.body, mode);
  if (stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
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

std::string Collector::Receive(std::string_view record, std::optional<AnswerMode> mode) {
  const telemetry::DecodedRecord decoded = telemetry::DecodeRecord(record);
  store_.Append(record, static_cast<int64_t>(std::time(nullptr)), decoded);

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
  server.Post(R"(/answer/([a-z0-9-]+)/c/)",
              [collector](const httplib::Request& req, httplib::Response& res) {
                const std::string name = req.matches[1].str();
                const std::optional<uint64_t> stall = ParseStall(name);
                const std::optional<AnswerMode> mode =
                    stall ? std::optional<AnswerMode>(AnswerMode::Verdict) : ParseAnswerMode(name);
                if (!mode) {
                  res.status = 404;
                  return;
                }
                Answer(*collector, req, res, mode, stall.value_or(0));
              });
}

}  // namespace services
