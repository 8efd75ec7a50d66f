// The UI events of the windows (table 5010) as the windows see them: the
// process-wide report queue (KSemReport::ReportHelper) behind plain calls, so
// that the windows' code, built without exceptions, does not take in the
// queue's thread templates.
#pragma once

namespace telemetry {

// Enables the queue and starts its thread unless it is already enabled;
// true when this call did (its caller then ends it).
bool BeginUiEvents();
// Stops the thread (a grace period of 3000 ms) and disables the queue.
void EndUiEvents();
// Queues the event with this run's identity; false when the queue is not
// running (the event is dropped).
bool QueueUiEvent(int action, int value);

}  // namespace telemetry
