#include "telemetry/crash_report.h"

#include <string>

#include "common/file_version_info.h"
#include "platform/system_info.h"
#include "platform/threads.h"
#include "telemetry/machine_ids.h"
#include "telemetry/report_identity.h"

namespace Zentrel {
namespace {

// The manager whose filter is installed; read by the filter.
std::atomic<KDumpMgr*> g_installed{nullptr};

std::u16string FileNamePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The FileVersion text of the file's string table (first translation);
// empty without a version resource.
std::u16string FileVersionText(const std::u16string& path) {
  const cf::FileVersionInfoPtr info = cf::CreateFileVersionInfo(path);
  return info ? info->GetFileVersion() : std::u16string();
}

int Filter(const platform::CrashInfo& info) { return KDumpMgr::OnUnhandledException(info); }

}  // namespace

KDumpMgr& KDumpMgr::Instance() {
  static KDumpMgr manager;
  return manager;
}

KDumpMgr::KDumpMgr() = default;

KDumpMgr::~KDumpMgr() {
  KDumpMgr* self = this;
  if (g_installed.compare_exchange_strong(self, nullptr)) platform::RestoreCrashHandler();
  if (sender_.joinable()) {
    quit_ = true;
    wake_.Post();
    sender_.join();
  }
}

void KDumpMgr::FillCrashInfo(uint32_t osValue) {
  // The installer is one executable: the module holding this code and the
  // process's main executable are the same file.
  const std::u16string modulePath = platform::ExecutablePath();
  const std::u16string processPath = platform::ExecutablePath();
  const std::u16string moduleVersion = FileVersionText(modulePath);
  const std::u16string processVersion = FileVersionText(processPath);
  const uint32_t flag = platform::IsWow64Process() ? 1 : 0;
  std::lock_guard<platform::Mutex> guard(lock_);
  report_.moduleName = FileNamePart(modulePath);
  report_.moduleVersion = moduleVersion;
  report_.processName = FileNamePart(processPath);
  report_.processVersion = processVersion;
  report_.osValue = osValue;
  report_.flag = flag;
  filled_ = true;
}

void KDumpMgr::InstallCrashFilter(uint32_t osValue) {
  std::lock_guard<platform::Mutex> once(installLock_);
  if (installed_) return;
  installed_ = true;
  FillCrashInfo(osValue);
  // Without a sender the fault goes on to the previous filter unreported.
  senderRunning_ = sender_.Start([this] { SenderLoop(); });
  g_installed = this;
  platform::InstallCrashHandler(Filter);
}

void KDumpMgr::SetCompanyId(uint32_t companyId) {
  std::lock_guard<platform::Mutex> guard(lock_);
  report_.companyId = companyId;
}

void KDumpMgr::SetTrynoId(uint32_t trynoId) {
  std::lock_guard<platform::Mutex> guard(lock_);
  report_.trynoId = trynoId;
}

KDumpInfoReport KDumpMgr::CrashReport(uint32_t code, uint32_t address) const {
  KDumpInfoReport report;
  {
    std::lock_guard<platform::Mutex> guard(lock_);
    report = report_;
  }
  // The machine identifiers of this run's reports; before the main sequence
  // knows them, as stored (read here, on the sender).
  const telemetry::ReportIdentity identity = telemetry::ProcessReportIdentity();
  report.idex = !identity.idex.empty() ? identity.idex : telemetry::LoadIdex();
  report.did = !identity.did.empty() ? identity.did : telemetry::LoadDid();
  report.exceptionCode = code;
  report.exceptionAddress = address;
  // Seconds since the machine started, not since the installer did.
  report.uptimeSeconds = platform::TickCount() / 1000;
  return report;
}

void KDumpMgr::SenderLoop() {
  senderThread_ = platform::CrashThreadId();
  for (;;) {
    wake_.Wait();
    if (quit_) return;
    const uint64_t ticket = requested_.load();
    CrashReport(crashCode_.load(), crashAddress_.load()).SendReport();
    sent_.store(ticket);
  }
}

int KDumpMgr::OnUnhandledException(const platform::CrashInfo& info) {
  KDumpMgr* manager = g_installed.load();
  if (manager == nullptr) return platform::CallPreviousCrashHandler(info);
  const uint64_t self = platform::CrashThreadId();
  // A fault while sending the record.
  if (self == manager->senderThread_.load()) platform::EndProcessAfterCrash(info);

  // One fault at a time: another thread's fault is reported first (a
  // bounded wait); a fault of this thread inside this path ends the process.
  bool owner = false;
  const uint64_t giveUp = platform::CrashClockMs() + 2 * kSendWaitMs;
  for (;;) {
    uint64_t expected = 0;
    if (manager->crashOwner_.compare_exchange_strong(expected, self)) {
      owner = true;
      break;
    }
    if (expected == self) platform::EndProcessAfterCrash(info);
    if (platform::CrashClockMs() >= giveUp) break;
    platform::CrashSleep(10);
  }

  if (manager->senderRunning_.load()) {
    manager->crashCode_ = info.code;
    // The table's field is 32 bits wide.
    manager->crashAddress_ = static_cast<uint32_t>(info.address);
    const uint64_t ticket = manager->requested_.fetch_add(1) + 1;
    manager->wake_.Post();
    const uint64_t deadline = platform::CrashClockMs() + kSendWaitMs;
    while (manager->sent_.load() < ticket && platform::CrashClockMs() < deadline)
      platform::CrashSleep(10);
  }

  const int result = platform::CallPreviousCrashHandler(info);
  if (owner) manager->crashOwner_.store(0);
  return result;
}

}  // namespace Zentrel
