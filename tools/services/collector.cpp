#include "collector.h"

#include <ctime>
#include <memory>

#include "telemetry/install_report.h"

namespace services {
namespace {

constexpr std::string_view kAccepted = "[common]\r\nresult=1\r\n";
constexpr std::string_view kRefused = "[common]\r\nresult=0\r\n";

std::unique_ptr<Collector>& TheCollector() {
  static std::unique_ptr<Collector> collector;
  return collector;
}

void Answer(Collector& collector, const httplib::Request& req, httplib::Response& res,
            std::optional<AnswerMode> mode) {
  if (HasQuery(req, "answer")) {
    mode = ParseAnswerMode(QueryValue(req, "answer"));
    if (!mode) {
      res.status = 400;
      SetBody(res, "unknown answer mode", "text/plain");
      return;
    }
  }
  res.status = 200;
  SetBody(res, collector.Receive(req.body, mode), "application/octet-stream");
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
                const std::optional<AnswerMode> mode = ParseAnswerMode(req.matches[1].str());
                if (!mode) {
                  res.status = 404;
                  return;
                }
                Answer(*collector, req, res, mode);
              });
}

}  // namespace services
