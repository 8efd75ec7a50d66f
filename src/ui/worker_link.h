// The worker's link to the main window: what the install engine's worker
// thread and the window share.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/run_context.h"
#include "engine/detector_sequence.h"
#include "engine/engine_window.h"
#include "net/download_callback.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace ui {

using platform::WindowHandle;

// What the worker and the window share. It lives as long as either of them:
// a worker the window gave up waiting for only posts to a window that is
// gone. Texts the worker sends wait here until the window takes them (a
// posted message carries only their number), so nothing is lost or leaked
// whether the post fails or the window goes first.
class WorkerLink final : public engine::IEngineWindow,
                         public net::IDownloadCallback,
                         public engine::IRecommendationPrompt {
 public:
  // engine::IRecommendationPrompt (worker side): the window shows the
  // pop-up on its own thread and the worker waits for the answer (0 when
  // the window went first).
  int Ask(std::u16string_view title, std::u16string_view backgroundPath) override;
  // engine::IEngineWindow (worker side).
  void Post(uint32_t message, uintptr_t wParam, std::u16string text, intptr_t number) override;
  // net::IDownloadCallback: the bar's share of the download; aborts while
  // the user has asked to cancel.
  int OnProgress(int64_t totalLength, double fraction, int reserved) override;
  void SetPartCount(int count) override;
  void SetPartIndex(int index) override;

  // Worker side.
  // The worker is ready (or ended) with the name the window shows; only the
  // first call's name counts.
  void Ready(const std::u16string& softName);
  // The bar's share of the run's downloads (WindowDownloadCallback).
  void ConfigureDownload(const app::RunContext& context, bool softwareManagerRoute);
  // True when the installation is to start; false when the window went.
  bool WaitForStart();
  void Exited();

  // Window side.
  void Attach(WindowHandle window) { window_ = window; }
  // Waits until the worker is ready or has ended; the soft name it gave.
  std::u16string WaitReady();
  void Start();
  void Stop();  // the window goes: cancel, and release a worker that waits
  void Cancel() { ++cancelRequests_; }
  int cancelRequests() const { return cancelRequests_; }
  std::optional<std::u16string> TakeText(intptr_t id);
  // The pop-up asked for (its background), and its answer.
  std::u16string RecommendBackground();
  void Answer(int result);
  size_t pendingTexts();
  bool WaitExited(uint32_t milliseconds);

 private:
  std::atomic<WindowHandle> window_{0};
  std::atomic<int> cancelRequests_{0};
  platform::Mutex mutex_;
  platform::ConditionVariable changed_;
  bool ready_ = false, exited_ = false, start_ = false, stop_ = false;
  std::u16string softName_ = u"软件";
  std::map<intptr_t, std::u16string> texts_;
  std::u16string recommendBackground_;
  int recommendAnswer_ = 0;
  bool recommendAnswered_ = false;
  intptr_t nextText_ = 0;
  engine::WindowDownloadCallback share_{*this};
};

}  // namespace ui
