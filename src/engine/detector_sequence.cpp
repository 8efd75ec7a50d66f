#include "engine/detector_sequence.h"

#include <string>

#include "app/install_log.h"
#include "app/installed_products.h"
#include "app/run_context.h"
#include "base/text.h"
#include "engine/app_store.h"
#include "engine/condition_rules.h"
#include "engine/detector.h"
#include "engine/soft_detail.h"
#include "platform/clock.h"

namespace engine {
namespace {

app::InstallLog& Log() { return app::TheInstallLog(); }

// Joins the parts around the decimal text of value, e.g. before "a", value 42, after "%" gives
// "a42%".
std::u16string WithNumber(std::u16string_view before, int value, std::u16string_view after) {
  return std::u16string(before) + cf::text::FromAscii(std::to_string(value)) +
         std::u16string(after);
}

}  // namespace

DetectorOutcome RunDetectorSequence(const DetectorSequence& sequence) {
  return RunDetectorSequence(sequence, app::TheRunContext());
}

namespace {

DetectorOutcome RunSequence(const DetectorSequence& s, app::RunContext& context) {
  DetectorOutcome outcome;
  // Posts are dropped when the sequence has no window, so a windowless run still logs and returns
  // its outcome.
  auto post = [&](uint32_t message, uintptr_t wParam) {
    if (s.window) s.window->Post(message, wParam, {}, 0);
  };
  KMain engine(s.kid, context);
  engine.SetCallback(s.callback);
  engine.SetWindow(s.window);
  engine.SetRecommendationPrompt(s.prompt);
  engine.SetCancelCheck(s.cancelled);
  // prepare runs before FillReportChannel and Init, so seams set there are in place for every
  // stage that follows.
  if (s.prepare) s.prepare(engine);
  engine.FillReportChannel(s.companyId, s.trynoId);
  // A run tied to a soft id: its store mapping, asked once; then the
  // app-store route when the product's software manager cannot install it.
  if (!context.softId.empty()) {
    // The soft id text is read as a decimal number.
    const int32_t softId = cf::text::ReadDecimal(context.softId);
    // The store mapping is requested only while it is not done yet.
    if (!TheSoftwareMapping().done) RequestSoftwareMapping(softId);
    if (ShouldPrepareAppStore()) {
      const bool prepared = PrepareAppStore(softId);
      Log().Write("PrepareAppStore softid=%d result=%d", softId, prepared ? 1 : 0);
    }
  }

  if (s.softwareManager) {
    if (s.ready) s.ready(TheSoftDetail().softname);
    // This route never calls Init, so outcome.initResult stays 0 and only outcome.result carries
    // the code.
    outcome.result = InstallThroughSoftwareManagerOrStore(engine, s.downloadOnly);
    Log().Write("InstallThroughSoftwareManagerOrStore result=%d", outcome.result);
    if (outcome.result != 0) post(kMsgEngineError, static_cast<uintptr_t>(outcome.result));
    engine.Reset();
    post(kMsgEndRun, 0);
    return outcome;
  }

  outcome.initResult = engine.Init(s.companyId, s.trynoId);
  if (outcome.initResult != 0) {
    if (s.ready) s.ready(u"软件");
    post(kMsgEngineError, static_cast<uintptr_t>(outcome.initResult));
  } else {
    const size_t length = engine.softName().size();
    // A soft name of 0 or of 7 and more characters is replaced, so the window always gets 1 to 6
    // characters or "软件".
    if (s.ready) s.ready(length >= 1 && length <= 6 ? engine.softName() : u"软件");
    if (s.waitForStart && !s.waitForStart()) {
      Log().Write("the window went before the installation started");
      // No kMsgEndRun here, because the window has already gone.
      engine.Reset();
      return outcome;
    }

    outcome.result = engine._RunDetector(kStageDownload | kStageVerify);
    // A condition that does not hold ends like a success: only the follow-up programs run, then
    // the success and end messages are posted.
    if (outcome.result == kConditionFalse) {
      engine._RunDetector(kStageFollowUp);
      post(kMsgInstallSucceeded, 0);
      post(kMsgEndRun, 0);
    } else if (outcome.result != 0) {
      // Other failures still run the follow-up programs but post no kMsgEndRun; only a silent run
      // gets one at the end.
      engine._RunDetector(kStageFollowUp);
      post(kMsgInstallFailed, 0);
    } else if (s.cancelled && s.cancelled()) {
      // A cancel after the download stages posts nothing and falls through to Reset.
      Log().Write("the user confirmed the exit before the installation");
    } else {
      post(kMsgInstallProgress, 0);
      outcome.installing = true;
      outcome.installResult = engine._RunDetector(kStageInstall | kStageFollowUp);
      post(kMsgEndRun, 0);
    }
  }
  engine.Reset();
  // A silent run may get kMsgEndRun twice; HeadlessWindow only sets ended_ again.
  if (context.silent) post(kMsgEndRun, 0);
  return outcome;
}

}  // namespace

DetectorOutcome RunDetectorSequence(const DetectorSequence& s, app::RunContext& context) {
  // The callers (the window's worker, the headless run) are built without
  // exceptions: nothing may leave this frame.
  DetectorOutcome outcome;
  // outcome is assigned only when RunSequence returns, so after an exception it is a fresh outcome
  // with initResult -1.
  if (!RunCatching([&] { outcome = RunSequence(s, context); })) outcome.initResult = -1;
  return outcome;
}

bool RunCatching(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    Log().Write("stopped by an exception");
    return false;
  }
}

// ---- HeadlessWindow -------------------------------------------------------------------

std::u16string TrayStatusText(int type, int value, int variant) {
  switch (type) {
    case 1:
      return WithNumber(u"正在下载，已完成：", value, u"%");
    case 2:
      return u"下载完成，准备安装";
    case 3:
      return u"下载失败";
    case 4:
      return WithNumber(u"正在安装，已完成：", value, u"%");
    case 5:
      return u"安装成功";
    case 6:
      return u"安装失败";
    default:
      // Type 7 and any unknown type land here: variant 2 shows the plain failure text, others the
      // disk-space text.
      return variant == 2 ? u"安装失败" : u"空间不足，软件安装失败";
  }
}

void HeadlessWindow::Start(const std::u16string& softName) {
  std::lock_guard lock(mutex_);
  softName_ = softName;
  Log().Write(u"托盘提示: " + softName_ + u"-极速安装包");
  Log().Write(u"托盘气泡: " + softName_ + u"正在安装请勿中断");
}

bool HeadlessWindow::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

void HeadlessWindow::Status(int type, int value) {
  // A status lower than the one shown is ignored, e.g. a download percentage arriving after the
  // install status.
  if (type < shownType_) return;
  if (type == 1) {
    // The log gets every tenth percent, not every step of the bar.
    const int decile = value / 10;
    if (type == shownType_ && decile <= lastDecile_) return;
    lastDecile_ = decile;
  }
  shownType_ = type;
  const std::u16string tip = TrayStatusText(type, value, variant_);
  Log().Write(u"托盘提示: " + tip);
  if (type == 7) Log().Write(u"托盘气泡: " + tip);
}

void HeadlessWindow::Post(uint32_t message, uintptr_t wParam, std::u16string text, intptr_t) {
  std::lock_guard lock(mutex_);
  switch (message) {
    case kMsgDownloadProgress:
      Status(1, static_cast<int>(wParam));
      break;
    case kMsgProgressText:
      Log().Write(u"下载: " + text);
      break;
    case kMsgEngineError:
      Log().Write(u"托盘气泡: 下载安装失败！");
      // Engine code 261 is shown as status 7, which also gets a balloon; any other code shows as a
      // failed download.
      Status(wParam == 261 ? 7 : 3, 0);
      break;
    case kMsgInstallProgress:
      Status(4, 40);
      break;
    case kMsgInstallSucceeded:
      Status(5, 0);
      break;
    case kMsgInstallFailed:
      Status(6, 0);
      break;
    case kMsgEndRun:
      ended_ = true;
      break;
    default:
      break;
  }
}

// ---- WindowDownloadCallback ------------------------------------------------------------

int DownloadBarShare(int variant, int scene, bool productPresent, bool softwareManagerRoute) {
  // Example: variant 1 in scene 1 with the product absent gives 100; variant 0 in scene 1 gives
  // 40.
  if (softwareManagerRoute || productPresent || variant == 2) return 100;
  if ((variant == 1 || variant == 3) && scene == 1) return 100;
  return 40;
}

void WindowDownloadCallback::ConfigureFor(const app::RunContext& context,
                                          bool softwareManagerRoute) {
  Configure(DownloadBarShare(context.source, context.channel.scene, app::IsVorelInstalled(),
                             softwareManagerRoute),
            &context.recommendAccepted);
}

void WindowDownloadCallback::Configure(int share, const std::atomic<bool>* recommendAccepted) {
  share_ = share;
  recommendAccepted_ = recommendAccepted;
}

void WindowDownloadCallback::PostPercent(int percent) {
  window_.Post(kMsgDownloadProgress, static_cast<uintptr_t>(percent), {}, 0);
  lastPercent_ = percent;
  lastPostMs_ = platform::MonotonicMilliseconds();
  posted_ = true;
}

int WindowDownloadCallback::OnProgress(int64_t, double fraction, int) {
  // After the user accepted the recommendation the delayed downloads run
  // without moving the bar or the tray.
  if (recommendAccepted_ && recommendAccepted_->load()) return 0;
  // The negated test also turns NaN into 0, since every comparison with NaN is false.
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  const double slice = static_cast<double>(share_) / parts_;
  // Example: share 40 and 2 parts give a slice of 20; part 2 at fraction 0.5 gives 20 + 10 = 30.
  const int percent = static_cast<int>((part_ - 1) * slice + fraction * slice);
  // Only a grown percentage is posted, and after the first post at most once per kPostIntervalMs.
  if (percent > lastPercent_ &&
      (!posted_ || platform::MonotonicMilliseconds() - lastPostMs_ >= kPostIntervalMs))
    PostPercent(percent);
  // The whole share is in: its end is posted once more, whatever the pace,
  // so the bar does not stop short of it. Once per transfer: libcurl may
  // tell the end more than once, and a length it no longer knows as 0.
  const bool whole = fraction >= 1 && part_ >= parts_;
  if (whole && !endPosted_) PostPercent(share_);
  // The end is re-armed only by a later fraction between 0 and 1, so repeated ends or a fraction
  // of 0 post nothing more.
  if (whole)
    endPosted_ = true;
  else if (fraction > 0)
    endPosted_ = false;
  return 0;
}

}  // namespace engine
