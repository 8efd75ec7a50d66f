/*
 * Connects the engine's worker thread to the main window. One mutex and one condition variable
 * guard every flag. Each waiting method sleeps on changed_ and rechecks its own condition, so any
 * notify wakes all waiters safely. Texts wait in texts_ under increasing numbers until the window
 * takes them. Download progress goes through share_, unless a cancel has been asked for.
 */
#include "ui/worker_link.h"

#include <chrono>

namespace ui {

using platform::PostWindowMessage;

void WorkerLink::Post(uint32_t message, uintptr_t wParam, std::u16string text, intptr_t number) {
  const bool withText = message == engine::kMsgProgressText ||
                        (message == engine::kMsgSpeedDownload && wParam == engine::kSpeedTitle);
  // For text messages the text's number, starting at 1, replaces `number`. The text of any other
  // message is dropped.
  intptr_t lparam = number;
  if (withText) {
    std::lock_guard lock(mutex_);
    lparam = ++nextText_;
    texts_[lparam] = std::move(text);
  }
  // A failed post removes its text again, so the map never keeps a text nobody will take.
  if (!PostWindowMessage(window_, message, wParam, lparam) && withText) {
    std::lock_guard lock(mutex_);
    texts_.erase(lparam);
  }
}

int WorkerLink::OnProgress(int64_t totalLength, double fraction, int reserved) {
  // cancelRequests_ is never reset here, so after one Cancel or Stop every later download aborts.
  if (cancelRequests_ != 0) return 1;  // the user closed the window: abort
  return share_.OnProgress(totalLength, fraction, reserved);
}

void WorkerLink::SetPartCount(int count) { share_.SetPartCount(count); }
void WorkerLink::SetPartIndex(int index) { share_.SetPartIndex(index); }

void WorkerLink::Ready(const std::u16string& softName) {
  std::lock_guard lock(mutex_);
  // The first name delivered stays: the worker's closing fallback must not
  // replace it before the window has read it.
  if (!ready_) softName_ = softName;
  ready_ = true;
  changed_.notify_all();
}

void WorkerLink::ConfigureDownload(const app::RunContext& context, bool softwareManagerRoute) {
  share_.ConfigureFor(context, softwareManagerRoute);
}

bool WorkerLink::WaitForStart() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return start_ || stop_; });
  // A stop wins even when start was also set.
  return start_ && !stop_;
}

void WorkerLink::Exited() {
  std::lock_guard lock(mutex_);
  exited_ = true;
  changed_.notify_all();
}

std::u16string WorkerLink::WaitReady() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready_ || exited_; });
  return softName_;
}

void WorkerLink::Start() {
  std::lock_guard lock(mutex_);
  start_ = true;
  changed_.notify_all();
}

void WorkerLink::Stop() {
  // window_ is cleared first, so later Posts and Asks fail to post rather than reach the departing
  // window.
  window_ = 0;
  ++cancelRequests_;
  std::lock_guard lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

int WorkerLink::Ask(std::u16string_view, std::u16string_view backgroundPath) {
  std::unique_lock lock(mutex_);
  if (stop_) return 0;
  recommendBackground_ = std::u16string(backgroundPath);
  // The flag is reset so an answer to an earlier pop-up cannot end this wait.
  recommendAnswered_ = false;
  // If the post fails, the call returns 0 at once instead of waiting.
  if (!PostWindowMessage(window_, engine::kMsgRecommend, 0, 0)) return 0;
  // The pop-up ends itself after 30 seconds; a window that goes releases
  // the wait too.
  changed_.wait(lock, [&] { return recommendAnswered_ || stop_; });
  return recommendAnswered_ ? recommendAnswer_ : 0;
}

std::u16string WorkerLink::RecommendBackground() {
  std::lock_guard lock(mutex_);
  return recommendBackground_;
}

void WorkerLink::Answer(int result) {
  std::lock_guard lock(mutex_);
  recommendAnswer_ = result;
  recommendAnswered_ = true;
  changed_.notify_all();
}

// Each text can be taken only once; a second take, or an unknown number, gives nullopt.
std::optional<std::u16string> WorkerLink::TakeText(intptr_t id) {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(id);
  if (it == texts_.end()) return std::nullopt;
  std::u16string text = std::move(it->second);
  texts_.erase(it);
  return text;
}

size_t WorkerLink::pendingTexts() {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

bool WorkerLink::WaitExited(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  // True when the worker exited within the time.
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return exited_; });
}

}  // namespace ui
