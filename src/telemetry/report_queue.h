// The report queue: UI events are uploaded one at a time by one worker
// thread, first in first out, so that a window never waits for an upload
// (a queue thread of common/queue_thread.h).
#pragma once

#include <atomic>

#include "common/queue_thread.h"
#include "telemetry/info_reports.h"

namespace KSemReport {

// The process-wide queue of UI event reports (table 5010). Only the
// alternate-layout window starts it; elsewhere Report returns false.
class ReportHelper : public kbase::kxQueueThreadRun<Zentrel::KUIInfoReport, 4, kbase::Locker> {
 public:
  ReportHelper() = default;

  // The process-wide instance, made on first use (also when two threads ask
  // at once); destroyed at exit, which stops a running thread with a grace
  // period of 1500 ms.
  static ReportHelper& Instance();

  // Queues the event (action code, value) with the identity of this run;
  // false when the queue is not enabled or no thread runs (dropped).
  bool Report(int action, int value);

  // The alternate-layout run: Begin enables the queue and starts its thread
  // (uploading to the collector unless a callback is set), End stops it with a
  // grace period of 3000 ms and disables it.
  void Begin();
  void End();

  bool enabled() const { return enabled_; }

 private:
  std::atomic<bool> enabled_{false};
};

}  // namespace KSemReport
