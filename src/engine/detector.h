// The detector: for one channel it loads the channel configuration, picks the
// tryno node and prepares its packages, then runs the install stages on
// request (environment check and download, MD5 check, install, follow-up
// programs), logging and reporting each. Everything runs synchronously on
// the caller's thread (the window's worker); only the process report goes
// out on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/app_store.h"
#include "engine/engine_window.h"
#include "engine/install_config_mgr.h"
#include "engine/result_codes.h"
#include "platform/threads.h"
#include "telemetry/zentrel_report.h"

namespace app {
struct RunContext;
}
namespace net {
class IDownloadCallback;
}

namespace engine {

// Bits of _RunDetector's action.
inline constexpr int kStageDownload = 1;  // environment check, then the download pass
inline constexpr int kStageVerify = 2;
inline constexpr int kStageInstall = 4;
inline constexpr int kStageFollowUp = 8;

// Stage report events.
inline constexpr int kEventInit = 0;
inline constexpr int kEventInitResult = 11;
inline constexpr int kEventEnvironment = 20, kEventEnvironmentResult = 21;
inline constexpr int kEventDownload = 30, kEventDownloadFile = 31;
inline constexpr int kEventVerify = 40, kEventVerifyFile = 41;
inline constexpr int kEventInstall = 50, kEventInstallFile = 51;
inline constexpr int kEventKeyed = 60, kEventKeyedResult = 61;
// Check report kind of the download (ReportCheck(40, 1, 28, index) before a
// retry, ReportCheck(40, 2, 0, sd) after a failure).
inline constexpr int kCheckDownload = 40;

// Where earlier downloads are remembered (HKEY_CLASSES_ROOT), one REG_SZ
// value "PacketPath_<company>_<tryno>_<1-based index>" per package.
inline constexpr char16_t kPacketCacheKey[] =
    u"CLSID\\{79B5BC47-CEA1-4772-B433-7D1B3139F278}\\Implemented Categories\\"
    u"{607568DD-B059-434b-B7E7-38EC51998F8E}";
std::u16string PacketPathValueName(int32_t companyId, int32_t trynoId, int index);

// The host pinged after a download time-out before the sliced retry.
inline constexpr std::u16string_view kDefaultNetworkProbeHost = u"www.baidu.com";
// A process-wide override (the channel's [services] probe); empty restores
// the default.
void SetNetworkProbeHost(std::u16string_view host);
std::u16string NetworkProbeHost();

// ---- Parameter texts of a package -------------------------------------------------

// The channel parameters: only when vorelpack is not 0 and the source is 0 or
// 5 and the param is not empty; a "dll" gets " -tod1:<tryno>" and
// " -tod2:<kid>" unless it names them, any other kind becomes
// "&<param> tod1=<tryno> tod2=<kid>".
std::u16string AddChannelParameters(const DlFile& file, std::u16string_view param, int source,
                                    int32_t trynoId, int32_t kid);
// The soft id in place of the value of the param's "-rs:" switch (source not
// 2, a soft id known, a param with "-rs:"): the text up to the next "-"
// becomes the soft id, followed by one blank when a further "-" exists.
std::u16string ApplySoftIdSwitch(std::u16string_view param, int source, std::u16string_view softId);
// The command line a package is started with: empty for an empty param;
// else the param and, when paramex decodes to text, a blank and that text.
// With productcmdtype 1 the sysdoctor id is filled in (FillSysDoctorId).
std::u16string FinalParameters(const DlFile& file, std::u16string_view param, int32_t sysDoctorId);
// "%%" becomes "%" and the first "%d", "%i" or "%u" the id ("%u" unsigned);
// everything else stays as written.
std::u16string FillSysDoctorId(std::u16string_view text, int32_t sysDoctorId);
// The decoded paramex (Base64 of at most its first 260 characters; UTF-8
// text, else text in the system code page); empty when it does not decode.
std::u16string DecodeParamEx(std::u16string_view paramEx);

class KMain {
 public:
  // Starting one package: its file (the path the package lies at) and the
  // final parameter text; 0 when it started.
  using PackageInstaller = std::function<int(const DlFile& file, std::u16string_view finalParam)>;
  // Pinging a host: the number of replies, or -1.
  using HostProbe = std::function<int(std::u16string_view host)>;

  explicit KMain(int32_t kid);
  KMain(int32_t kid, app::RunContext& context);
  virtual ~KMain();
  KMain(const KMain&) = delete;
  KMain& operator=(const KMain&) = delete;

  // Draws the A/B value, loads the configuration and matches the tryno node;
  // stage report 11 with the result (0 = ready).
  virtual int Init(int32_t companyId, int32_t trynoId);
  // Back to the state before Init (the process report's thread is waited for
  // up to 1000 ms and otherwise left to end on its own).
  virtual void Reset();
  // This configuration format has no keyed conditions: always false (207).
  virtual bool CheckKeyedCondition(int32_t key);
  // Runs the stages whose bits (kStage*) are set, in bit order, up to the
  // first that fails; its code, or 0.
  virtual int _RunDetector(int action);

  // Step 2 of _Init alone: the report's channel fields, published as the
  // process's report identity.
  void FillReportChannel(int32_t companyId, int32_t trynoId);

  // One package download: 0, or kDetectorNoTarget, or the download's code
  // (engine/package_loader.h DownloadToFile, or net::DownloadStatus after the
  // sliced retry); *transferCode gets the last transfer code.
  int _DownloadSinglePacket(std::u16string_view url, std::u16string_view path, int index,
                            int* transferCode, int sd, int downloadTime);

  // Borrowed; may be null.
  void SetCallback(net::IDownloadCallback* callback) { callback_ = callback; }
  void SetWindow(IEngineWindow* window) { window_ = window; }
  void SetRecommendationPrompt(IRecommendationPrompt* prompt) { prompt_ = prompt; }

  // Seams: how packages are started and the network probed (the package
  // loader's InstallPackage and ProbeHost by default), and the A/B draw
  // (DrawAbValue). Null restores the default.
  void SetPackageInstaller(PackageInstaller installer);
  void SetHostProbe(HostProbe probe);
  void SetAbDraw(std::function<int()> draw);
  // Asked before the install and follow-up stages and before each package:
  // true once the user confirmed the exit (null: never).
  void SetCancelCheck(std::function<bool()> cancelled);

  int32_t companyId() const { return companyId_; }
  int32_t trynoId() const { return trynoId_; }
  int32_t kid() const { return kid_; }
  int abValue() const { return abValue_; }
  const KTrynoNode* tryno() const { return tryno_; }
  const std::u16string& softName() const { return softName_; }
  const std::set<std::u16string>& movedPaths() const { return movedPaths_; }
  int32_t installedFlag() const { return installedFlag_; }
  int32_t configVersion() const { return configVersion_; }
  Zentrel::ZentrelReport& report() { return report_; }
  const KInstallConfigMgr& config() const { return config_; }

 protected:
  int _Init(int32_t companyId, int32_t trynoId);
  int MatchTryno();
  int CheckEnvironment();
  int RunDownloadStage();
  int DownloadPass(int delayed);
  int VerifyPackages();
  int InstallPackages();
  int RunFollowUpPrograms();

 private:
  // True (and logged) once the user confirmed the exit.
  bool Cancelled() const;
  int Stage(int event, int result, int index = 0, int detail = 0, std::u16string_view text = {});
  int Condition(std::u16string_view condition, int32_t& failedItem, std::u16string& pattern) const;
  bool HasTryno() const { return tryno_ != nullptr && tryno_->IsValid(); }
  DlFile& FileAt(size_t index) const { return *tryno_->files[index]; }
  // Whether a package would be downloaded (its cache entry is not usable).
  // The path an earlier run remembered for the file, when it lies where the
  // installer itself puts packages.
  std::optional<std::u16string> CachedPackagePath(const DlFile& file, int index) const;
  bool CacheUsable(const DlFile& file, int index) const;
  std::u16string PackagePath(const DlFile& file, int index) const;
  void RememberPackagePath(int index, std::u16string_view path) const;
  void PostSpeedComponent(const DlFile& file);
  // The recommendation pop-up of a file: true when the user accepted it.
  bool OfferRecommendation(const DlFile& file);
  void StartProcessReport();
  void EndProcessReport();

  Zentrel::ZentrelReport report_;
  // The app-store reports go through report_ while this is attached.
  AppStoreReportRegistration storeReports_;
  int32_t companyId_ = -1;
  int32_t trynoId_ = -1;
  int32_t kid_ = 0;
  int abValue_ = 0;
  app::RunContext& context_;
  KInstallConfigMgr config_;
  const KTrynoNode* tryno_ = nullptr;
  net::IDownloadCallback* callback_ = nullptr;
  IEngineWindow* window_ = nullptr;
  IRecommendationPrompt* prompt_ = nullptr;
  std::u16string softName_;
  std::set<std::u16string> movedPaths_;
  // The process report: the thread, and the flag it raises when it ends
  // (shared, so a thread left to finish alone never outlives what it uses).
  struct ReportDone {
    platform::Mutex mutex;
    platform::ConditionVariable ended;
    bool done = false;
  };
  platform::Thread reportThread_;
  std::shared_ptr<ReportDone> reportDone_;
  int32_t installedFlag_ = 0;
  int32_t configVersion_ = 0;
  PackageInstaller installer_;
  HostProbe probe_;
  std::function<int()> abDraw_;
  std::function<bool()> cancelled_;
};

}  // namespace engine
