// Two thread templates. kxThreadBase owns one worker thread;
// kxQueueThreadRun adds a queue whose items the thread hands to a callback.
// What the thread works on (queue, wake-up flags, callback) lives in a shared
// body that the thread keeps alive itself: a thread that does not end within
// the grace period of Stop is given up on (detached, never killed, since it
// may hold the heap's, the transfer library's or the log's locks), finishes
// the item in hand, drops the rest and ends, while its owner may already be
// gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "platform/threads.h"

namespace kbase {

// The lock type of the thread templates.
class Locker : public platform::Mutex {};

// Start results.
inline constexpr uint8_t kStartOk = 0;
inline constexpr uint8_t kStartRunning = 255;
inline constexpr uint8_t kStartNoThread = 254;
inline constexpr uint8_t kStartNoMemory = 250;
// Stop and Terminate on a thread that does not run.
inline constexpr int kStopNotRunning = -3;
inline constexpr int kTerminateNotRunning = 253;
// Results of a queue thread's Run.
inline constexpr int kRunStopped = 255;
inline constexpr int kRunTimedOut = 254;
inline constexpr int kRunWaitFailed = 253;

template <class Lock>
class kxThreadBase {
 public:
  kxThreadBase() = default;
  kxThreadBase(const kxThreadBase&) = delete;
  kxThreadBase& operator=(const kxThreadBase&) = delete;
  // A thread still running is given up on; it keeps its body alive.
  virtual ~kxThreadBase() { Terminate(); }

  // 0 started, 255 already running, 254 the thread cannot be created, 250
  // out of memory. Returns once the new thread runs.
  uint8_t Start();
  // Asks the thread to end and waits up to waitMs for it; a thread still
  // running then is given up on (Terminate). -3 when none runs, else 0.
  virtual int Stop(int waitMs);
  // Gives the thread up: it is detached and counts as ended; it ends by
  // itself after the item in hand. 253 when none runs, else 0.
  virtual int Terminate();
  bool running() const;

  // Handed to Run; 916 by construction.
  int param = 916;

 protected:
  // What one thread runs; made afresh for each Start and shared with the
  // thread.
  class Body {
   public:
    virtual ~Body() = default;
    virtual void OnThreadStart() {}
    virtual int Run(int param, int reserved) = 0;
    virtual void OnThreadEnd(int /*result*/) {}
    // Stop asks the thread to end (cooperatively).
    virtual void RequestStop() {}
    // The owner gave the thread up: end after the work in hand.
    virtual void Abandon() {}
  };
  // Called by Start under its lock; null when out of memory.
  virtual std::shared_ptr<Body> NewBody() = 0;
  // The body of the running thread, or null.
  std::shared_ptr<Body> body() const {
    std::shared_ptr<RunState> run;
    std::shared_ptr<Body> body;
    {
      std::lock_guard<Lock> guard(stateLock_);
      run = run_;
      body = body_;
    }
    if (!run) return nullptr;
    std::lock_guard<platform::Mutex> guard(run->mutex);
    return run->ended ? nullptr : body;
  }

 private:
  // Start and end of one thread, shared with it.
  struct RunState {
    platform::Mutex mutex;
    platform::ConditionVariable changed;
    bool started = false;
    bool ended = false;
  };

  // Under startLock_.
  void ReleaseThread(bool abandon);

  Lock startLock_;          // serialises Start, Stop and Terminate
  mutable Lock stateLock_;  // guards run_ and body_
  platform::Thread thread_;
  std::shared_ptr<RunState> run_;
  std::shared_ptr<Body> body_;
};

template <class Item, int N, class Lock>
class kxQueueThreadRun : public kxThreadBase<Lock> {
 public:
  // Receives each item on the worker thread.
  class _CallBack {
   public:
    virtual ~_CallBack() = default;
    virtual int OnItem(int param, const Item& item) = 0;
  };

  kxQueueThreadRun() = default;
  // Stops a running thread with a grace period of 1500 ms.
  ~kxQueueThreadRun() override { this->Stop(1500); }

  // The wait of Run in milliseconds; -1 waits without end.
  int waitTimeout = -1;
  // Shared with each thread started after it is set.
  std::shared_ptr<_CallBack> callback;

  // Appends a copy of the item and wakes the thread; false when no thread
  // runs (the item is dropped).
  bool Push(const Item& item);

 protected:
  class QueueBody : public kxThreadBase<Lock>::Body {
   public:
    QueueBody(std::shared_ptr<_CallBack> callback, int waitTimeout)
        : callback_(std::move(callback)), waitTimeout_(waitTimeout) {}

    int Run(int param, int reserved) override;
    void RequestStop() override { Signal(&stop_); }
    void Abandon() override {
      std::lock_guard<Lock> guard(queueLock_);
      abandoned_ = true;
      changed_.notify_all();
    }
    void Push(const Item& item) {
      std::lock_guard<Lock> guard(queueLock_);
      queue_.push_back(item);
      work_ = true;
      changed_.notify_all();
    }

   private:
    enum class Woken { Work, Stop, Timeout };
    void Signal(bool* flag) {
      std::lock_guard<Lock> guard(queueLock_);
      *flag = true;
      changed_.notify_all();
    }
    Woken Wait();

    const std::shared_ptr<_CallBack> callback_;
    const int waitTimeout_;
    Lock queueLock_;  // guards the queue and the flags
    platform::ConditionVariable changed_;
    std::deque<Item> queue_;
    bool work_ = false;  // manual reset: cleared when the queue is found empty
    bool stop_ = false;  // auto reset
    bool abandoned_ = false;
  };

  std::shared_ptr<typename kxThreadBase<Lock>::Body> NewBody() override {
    return std::shared_ptr<QueueBody>(new (std::nothrow) QueueBody(callback, waitTimeout));
  }
};

// ---------------------------------------------------------------------------

template <class Lock>
uint8_t kxThreadBase<Lock>::Start() {
  std::lock_guard<Lock> start(startLock_);
  if (running()) return kStartRunning;
  ReleaseThread(false);  // an ended thread is joined
  std::shared_ptr<Body> body;
  std::shared_ptr<RunState> run;
  try {
    body = NewBody();
    run = std::make_shared<RunState>();
  } catch (const std::bad_alloc&) {
  }
  if (!body || !run) return kStartNoMemory;
  const bool started = thread_.Start([body, run, p = param] {
    {
      std::lock_guard<platform::Mutex> guard(run->mutex);
      run->started = true;
    }
    run->changed.notify_all();
    body->OnThreadStart();
    const int result = body->Run(p, 0);
    body->OnThreadEnd(result);
    {
      std::lock_guard<platform::Mutex> guard(run->mutex);
      run->ended = true;
    }
    run->changed.notify_all();
  });
  if (!started) return kStartNoThread;  // the system refused the thread (or its few bytes)
  {
    std::unique_lock<platform::Mutex> lock(run->mutex);
    run->changed.wait(lock, [&] { return run->started; });
  }
  std::lock_guard<Lock> state(stateLock_);
  run_ = std::move(run);
  body_ = std::move(body);
  return kStartOk;
}

template <class Lock>
bool kxThreadBase<Lock>::running() const {
  std::shared_ptr<RunState> run;
  {
    std::lock_guard<Lock> guard(stateLock_);
    run = run_;
  }
  if (!run) return false;
  std::lock_guard<platform::Mutex> guard(run->mutex);
  return !run->ended;
}

template <class Lock>
int kxThreadBase<Lock>::Stop(int waitMs) {
  std::shared_ptr<RunState> run;
  std::shared_ptr<Body> body;
  {
    std::lock_guard<Lock> guard(stateLock_);
    run = run_;
    body = body_;
  }
  if (!run || !running()) return kStopNotRunning;
  body->RequestStop();
  bool ended = false;
  {
    std::unique_lock<platform::Mutex> lock(run->mutex);
    ended = run->changed.wait_for(lock, std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs),
                                  [&] { return run->ended; });
  }
  if (!ended) return Terminate();
  std::lock_guard<Lock> start(startLock_);
  ReleaseThread(false);
  return 0;
}

template <class Lock>
int kxThreadBase<Lock>::Terminate() {
  std::lock_guard<Lock> start(startLock_);
  if (!running()) {
    ReleaseThread(false);
    return kTerminateNotRunning;
  }
  ReleaseThread(true);
  return 0;
}

template <class Lock>
void kxThreadBase<Lock>::ReleaseThread(bool abandon) {
  std::shared_ptr<Body> body;
  {
    std::lock_guard<Lock> guard(stateLock_);
    body = std::move(body_);
    run_.reset();
  }
  if (!thread_.joinable()) return;
  if (abandon) {
    if (body) body->Abandon();
    thread_.detach();
  } else {
    thread_.join();  // it has ended, or is about to
  }
}

template <class Item, int N, class Lock>
bool kxQueueThreadRun<Item, N, Lock>::Push(const Item& item) {
  const auto body = std::static_pointer_cast<QueueBody>(this->body());
  if (!body) return false;
  body->Push(item);
  return true;
}

template <class Item, int N, class Lock>
typename kxQueueThreadRun<Item, N, Lock>::QueueBody::Woken
kxQueueThreadRun<Item, N, Lock>::QueueBody::Wait() {
  std::unique_lock<Lock> lock(queueLock_);
  // Work comes before a stop request, so queued items drain first; a thread
  // given up on takes nothing more.
  auto ready = [&] { return abandoned_ || work_ || stop_; };
  if (waitTimeout_ < 0) {
    changed_.wait(lock, ready);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(waitTimeout_), ready)) {
    return Woken::Timeout;
  }
  if (work_ && !abandoned_) return Woken::Work;
  stop_ = false;
  return Woken::Stop;
}

template <class Item, int N, class Lock>
int kxQueueThreadRun<Item, N, Lock>::QueueBody::Run(int param, int) {
  Woken woken = Wait();
  while (woken == Woken::Work) {
    std::optional<Item> item;
    {
      std::lock_guard<Lock> guard(queueLock_);
      if (!queue_.empty())
        item.emplace(queue_.front());
      else
        work_ = false;
    }
    if (item) {
      // The upload runs outside the lock; the item goes whether or not it
      // arrived (no retry).
      if (callback_) callback_->OnItem(param, *item);
      std::lock_guard<Lock> guard(queueLock_);
      if (!queue_.empty()) queue_.pop_front();
    }
    woken = Wait();
  }
  std::lock_guard<Lock> guard(queueLock_);
  queue_.clear();
  return woken == Woken::Timeout ? kRunTimedOut : kRunStopped;
}

}  // namespace kbase
