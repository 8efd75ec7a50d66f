/*
 * Report fills a KUIInfoReport from the process identity and pushes it onto the worker's queue.
 * Begin enables the queue and starts the worker, with an uploading callback unless one was already
 * set, and End stops the worker and then disables the queue. The telemetry functions forward to
 * the one instance.
 */
#include "telemetry/report_queue.h"

#include "telemetry/report_identity.h"
#include "telemetry/ui_events.h"

namespace KSemReport {
namespace {

// Uploads each event; a failed upload loses that one record.
class Uploader : public ReportHelper::_CallBack {
 public:
  // Returns 0 whatever SendReport gives back.
  int OnItem(int, const Zentrel::KUIInfoReport& item) override {
    item.SendReport();
    return 0;
  }
};

}  // namespace

ReportHelper& ReportHelper::Instance() {
  static ReportHelper instance;
  return instance;
}

bool ReportHelper::Report(int action, int value) {
  if (!enabled_) return false;
  Zentrel::KUIInfoReport report;
  report.FillIdentity(telemetry::ProcessReportIdentity());
  report.action = static_cast<uint32_t>(action);
  report.value = static_cast<uint32_t>(value);
  report.extra = 0;
  report.level = 7;
  return Push(report);
}

void ReportHelper::Begin() {
  // A second Begin while enabled returns here, so it starts no second thread.
  if (enabled_) return;
  enabled_ = true;
  if (!callback) {
    callback = std::make_shared<Uploader>();
    // Each OnItem call receives 916 as its param; it is set only together with the default
    // callback.
    param = 916;
  }
  Start();
}

void ReportHelper::End() {
  Stop(3000);
  enabled_ = false;
}

}  // namespace KSemReport

namespace telemetry {

bool BeginUiEvents() {
  KSemReport::ReportHelper& queue = KSemReport::ReportHelper::Instance();
  // Returns false when another caller already enabled the queue; only the caller that got true
  // should call EndUiEvents.
  if (queue.enabled()) return false;
  queue.Begin();
  return true;
}

void EndUiEvents() { KSemReport::ReportHelper::Instance().End(); }

bool QueueUiEvent(int action, int value) {
  return KSemReport::ReportHelper::Instance().Report(action, value);
}

}  // namespace telemetry
