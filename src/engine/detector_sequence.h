// The main window's worker: one detector run from the channel to the end of
// the installation, told to the window through posted messages. The window
// calls it on its worker thread; until the window exists the main sequence
// runs it headless with HeadlessWindow, which writes the tray's texts to the
// install log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine_window.h"
#include "net/download_callback.h"
#include "platform/threads.h"

namespace app {
struct RunContext;
}

namespace engine {

class KMain;

struct DetectorSequence {
  int32_t companyId = 0;
  int32_t trynoId = 0;
  int32_t kid = 0;
  IEngineWindow* window = nullptr;  // borrowed; may be null
  net::IDownloadCallback* callback = nullptr;
  IRecommendationPrompt* prompt = nullptr;
  // Called once the detector is ready (or failed to get ready), with the name
  // the window shows: the detector's soft name when it has 1 to 6
  // characters, else "软件". The window waits for it before it goes on.
  std::function<void(const std::u16string& softName)> ready;
  // Returns when the installation is to start (the user's click, or at
  // once): true, or false when the window went first, which ends the run.
  std::function<bool()> waitForStart;
  // True once the user confirmed the exit: nothing more is started (asked
  // before the install and follow-up stages and before each package).
  std::function<bool()> cancelled;
  // The soft goes through the product's software manager (or the app store)
  // instead of the channel's packages; `downloadOnly` shows its file in
  // Explorer instead of starting it.
  bool softwareManager = false;
  bool downloadOnly = false;
  // Called with the detector before Init (tests set its seams here).
  std::function<void(KMain&)> prepare;
};

struct DetectorOutcome {
  int initResult = 0;     // Init's code; the stages ran only when it was 0
  int result = 0;         // the first failing code of stages 1+2, else 0
  int installResult = 0;  // stages 4+8 (when they ran)
  bool installing = false;
};

// The software-manager route when asked: ready with the soft's name, the
// soft installed (kMsgEngineError with a failing code), kMsgEndRun. Else:
// Init; stages 1+2; then 4+8 after success, or 8 alone after a failure
// (kMsgInstallSucceeded then kMsgEndRun for a condition that does not hold,
// kMsgInstallFailed for any other code); kMsgEngineError when Init failed;
// finally Reset, and kMsgEndRun once more for a silent run. A window that
// went before the start ends the run after Init; once the user confirmed the
// exit, stages 4 and 8 start nothing.
DetectorOutcome RunDetectorSequence(const DetectorSequence& sequence, app::RunContext& context);
DetectorOutcome RunDetectorSequence(const DetectorSequence& sequence);

// Runs `body` and stops any exception it throws there (a worker thread's
// body: one that got out would end the process); false when one was thrown.
// For callers built without exceptions.
bool RunCatching(const std::function<void()>& body);

// The tray tip of a status type (1 downloading, 2 downloaded, 3 download
// failed, 4 installing, 5 installed, 6 install failed, 7 disk full) with its
// percentage.
std::u16string TrayStatusText(int type, int value, int variant);

// The window's stand-in while none exists: the tray tip and balloons it would
// show, written to the install log as "托盘提示: ..." and "托盘气泡: ...".
// Statuses only move forward, as on the tray.
class HeadlessWindow : public IEngineWindow {
 public:
  explicit HeadlessWindow(int variant = 0) : variant_(variant) {}

  // The window is up: its tray tip and first balloon.
  void Start(const std::u16string& softName);
  void Post(uint32_t message, uintptr_t wParam, std::u16string text, intptr_t number) override;

  bool ended() const;

 private:
  void Status(int type, int value);

  mutable platform::Mutex mutex_;
  int variant_;
  int shownType_ = 0;
  int lastDecile_ = -1;
  bool ended_ = false;
  std::u16string softName_ = u"软件";
};

// The share of the window's bar the downloads fill, in percent: all of it
// when the product is already present, for variant 2, and for variants 1 and
// 3 in scene 1; else 40, and the simulated installation climbs from there.
// On the software-manager route no simulated installation follows, so its
// download fills the whole bar too.
int DownloadBarShare(int variant, int scene, bool productPresent, bool softwareManagerRoute);

// Turns transfer progress into kMsgDownloadProgress percentages: the
// download fills its share of the bar (40 % unless configured), split evenly
// between the parts. It posts only when the percentage grew, at most every
// 80 ms, and the share's end once more when the last part is complete;
// nothing at all once the user accepted the recommendation pop-up.
class WindowDownloadCallback : public net::IDownloadCallback {
 public:
  static constexpr uint64_t kPostIntervalMs = 80;

  explicit WindowDownloadCallback(IEngineWindow& window) : window_(window) {}
  // Before the run's first transfer: the share for this run (the product's
  // presence read now), and its recommendAccepted flag, which outlives the
  // callback.
  void ConfigureFor(const app::RunContext& context, bool softwareManagerRoute);
  // The same with the values given.
  void Configure(int share, const std::atomic<bool>* recommendAccepted);
  int OnProgress(int64_t totalLength, double fraction, int reserved) override;
  void SetPartCount(int count) override { parts_ = count > 0 ? count : 1; }
  void SetPartIndex(int index) override { part_ = index > 0 ? index : 1; }

 private:
  void PostPercent(int percent);

  IEngineWindow& window_;
  int share_ = 40;
  const std::atomic<bool>* recommendAccepted_ = nullptr;
  int parts_ = 1;
  int part_ = 1;
  int lastPercent_ = -1;
  bool posted_ = false;
  bool endPosted_ = false;
  uint64_t lastPostMs_ = 0;
};

}  // namespace engine
