#include "telemetry/report_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KSemReport {
namespace {

using namespace std::chrono_literals;

// Takes each event's action; while closed, it keeps the worker inside
// OnItem, as an upload to a collector that does not answer would.
class Recorder : public ReportHelper::_CallBack {
 public:
  explicit Recorder(bool open = true) : open_(open) {}

  int OnItem(int param, const Zentrel::KUIInfoReport& item) override {
    std::unique_lock<std::mutex> lock(mutex_);
    params_.push_back(param);
    ++inside_;
    if (inside_ > most_inside_) most_inside_ = inside_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    actions_.push_back(item.action);
    --inside_;
    changed_.notify_all();
    return 0;
  }

  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (up to 10 s) until a worker is inside OnItem.
  bool WaitInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return inside_ > 0; });
  }
  std::vector<uint32_t> actions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return actions_;
  }
  std::vector<int> params() {
    std::lock_guard<std::mutex> lock(mutex_);
    return params_;
  }
  int most_inside() {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_inside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_;
  int inside_ = 0;
  int most_inside_ = 0;
  std::vector<uint32_t> actions_;
  std::vector<int> params_;
};

// Waits (up to 10 s) until nothing but the test holds the recorder: the
// threads that used it have ended and released what they shared.
bool WaitReleased(const std::shared_ptr<Recorder>& recorder) {
  for (int i = 0; i < 1000 && recorder.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  return recorder.use_count() == 1;
}

TEST(ReportQueue, EventsGoOutInOrderOneAtATime) {
  auto recorder = std::make_shared<Recorder>();
  ReportHelper helper;
  helper.callback = recorder;
  helper.Begin();
  ASSERT_TRUE(helper.running());
  for (int action = 1; action <= 10; ++action) EXPECT_TRUE(helper.Report(action, 2));
  // The stop lets the queued events drain.
  helper.End();
  EXPECT_FALSE(helper.running());
  EXPECT_EQ(recorder->actions(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(recorder->most_inside(), 1);
  EXPECT_EQ(recorder->params(), std::vector<int>(10, 916));
}

TEST(ReportQueue, EventsOutsideTheRunAreDropped) {
  auto recorder = std::make_shared<Recorder>();
  ReportHelper helper;
  helper.callback = recorder;
  // Not enabled: no window of the alternate layout runs.
  EXPECT_FALSE(helper.Report(4, 2));
  // Enabled, but the thread is not running.
  EXPECT_EQ(helper.Stop(3000), kbase::kStopNotRunning);
  EXPECT_EQ(helper.Terminate(), kbase::kTerminateNotRunning);

  helper.Begin();
  EXPECT_TRUE(helper.Report(5, 2));
  // A second start makes no second thread.
  EXPECT_EQ(helper.Start(), kbase::kStartRunning);
  helper.Begin();
  EXPECT_TRUE(helper.Report(6, 2));
  helper.End();
  EXPECT_FALSE(helper.enabled());
  EXPECT_FALSE(helper.Report(7, 2));
  // A thread that ended by itself no longer takes items, even while
  // enabled.
  helper.Begin();
  EXPECT_EQ(helper.Stop(3000), 0);
  EXPECT_TRUE(helper.enabled());
  EXPECT_FALSE(helper.Report(8, 2));
  helper.End();
  EXPECT_EQ(recorder->actions(), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(recorder->most_inside(), 1);
}

// A worker stuck in an upload is given up on after the grace period, never
// killed: it finishes the event in hand, drops the rest and ends by itself,
// after its owner is gone. The queue can start afresh meanwhile.
TEST(ReportQueue, StopGivesUpAStuckWorkerWithoutKillingIt) {
  auto stuck = std::make_shared<Recorder>(/*open=*/false);
  auto helper = std::make_unique<ReportHelper>();
  helper->callback = stuck;
  helper->Begin();
  for (int action = 1; action <= 5; ++action) ASSERT_TRUE(helper->Report(action, 2));
  ASSERT_TRUE(stuck->WaitInside());
  EXPECT_EQ(helper->Stop(200), 0);
  EXPECT_FALSE(helper->running());
  EXPECT_FALSE(helper->Report(6, 2));

  // A new worker runs beside the one given up on.
  auto fresh = std::make_shared<Recorder>();
  helper->callback = fresh;
  EXPECT_EQ(helper->Start(), kbase::kStartOk);
  EXPECT_TRUE(helper->Report(7, 2));
  helper->End();
  EXPECT_EQ(fresh->actions(), std::vector<uint32_t>{7});
  helper.reset();

  stuck->Open();
  ASSERT_TRUE(WaitReleased(stuck));
  EXPECT_EQ(stuck->actions(), std::vector<uint32_t>{1});
  EXPECT_EQ(stuck->most_inside(), 1);
}

TEST(ReportQueue, OneInstanceForEveryThread) {
  ReportHelper* seen[2] = {};
  std::thread a([&] { seen[0] = &ReportHelper::Instance(); });
  std::thread b([&] { seen[1] = &ReportHelper::Instance(); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &ReportHelper::Instance());
  // No run of the alternate layout: events are not reported.
  EXPECT_FALSE(ReportHelper::Instance().Report(4, 2));
}

}  // namespace
}  // namespace KSemReport
