// The software-manager and app-store route of a run tied to a soft id.
//
// When the product is installed, its software manager installs the soft.
// Otherwise the maker's SEM service says whether the soft is promoted through
// a PC vendor's app store (which store id and package belong to it), the
// store's ad-app check confirms it and hands out report URLs, and the engine
// then downloads the store's package, rewrites store switches in command
// lines and calls the report URLs at exposure, download and install.
//
// The exchanges are HTTPS POSTs of small JSON objects; answers are read with
// the installer's own JSON model (a general JSON library with its stream
// classes would add about a megabyte to the shipped executable).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_codes.h"

namespace net {
class IDownloadCallback;
}
namespace Zentrel {
class ZentrelReport;
}

namespace engine {

class KMain;

// ---- Services ---------------------------------------------------------------------

// Base URLs (no final slash) of the maker's SEM service and of the store's
// service. Compiled defaults; an override (machine or channel) replaces them,
// an empty one restores the default.
inline constexpr std::u16string_view kDefaultSemServiceBase = u"https://sem.halvane.com";
inline constexpr std::u16string_view kDefaultStoreServiceBase = u"https://appstore.halvane.com";
void SetSemServiceBase(std::u16string_view base);
std::u16string SemServiceBase();
void SetStoreServiceBase(std::u16string_view base);
std::u16string StoreServiceBase();

inline constexpr std::u16string_view kSemInfoPath = u"/sem/lenovomm/get_software_sem_info";
inline constexpr std::u16string_view kSoftwareMappingPath = u"/sem/lenovomm/get_software_mapping";
inline constexpr std::u16string_view kAdAppCheckPath = u"/advertappservice/api/adAppCheck";
inline constexpr char kBizId[] = "halvane";

// ---- Records ----------------------------------------------------------------------

struct SemInfo {
  bool isSem = false;
  std::u16string semSoftwareId;
  std::u16string downloadUrl;
  std::u16string fileName;
  std::u16string fileMd5;
  int64_t fileSize = 0;
  std::u16string bizId;
  std::u16string timestampMs;
  std::u16string sign;
};

// Report URLs kept per kind: each may cost a request's full time-out, so a
// store answer cannot hold the installer for long.
inline constexpr size_t kMaxStoreReportUrls = 8;

struct AppStoreRecord {
  bool promoted = false;
  int32_t softId = 0;  // not 0: the app-store route is active
  std::u16string softName;
  std::u16string url;
  std::u16string md5;
  std::u16string fileName;  // a plain file name (IsPlainFileName)
  std::vector<std::string> exposureUrls, downloadUrls, installUrls;
};

struct SoftwareMapping {
  bool done = false;
  bool isEnabled = false;
  std::u16string semSoftwareId;
  int32_t enableStatus = 0;
};

// A copy of the process-wide record, and whether its route is active.
AppStoreRecord TheAppStoreRecord();
bool AppStoreRouteActive();
// A copy of the process-wide mapping.
SoftwareMapping TheSoftwareMapping();

// Tests: back to the state at start (no route, no mapping).
void ResetAppStoreForTesting();
// Tests: a prepared record, a mapping.
void SetAppStoreRecordForTesting(const AppStoreRecord& record);
void SetSoftwareMappingForTesting(const SoftwareMapping& mapping);

// The report the app-store reports go through (the detector's), registered
// for the life of this object or until Detach. A later registration replaces
// an earlier one; a report is never used after its registration ended (a
// report in flight finishes first).
class AppStoreReportRegistration {
 public:
  AppStoreReportRegistration() = default;
  explicit AppStoreReportRegistration(Zentrel::ZentrelReport* report) { Attach(report); }
  ~AppStoreReportRegistration() { Detach(); }
  AppStoreReportRegistration(const AppStoreReportRegistration&) = delete;
  AppStoreReportRegistration& operator=(const AppStoreReportRegistration&) = delete;

  void Attach(Zentrel::ZentrelReport* report);
  void Detach();

 private:
  Zentrel::ZentrelReport* report_ = nullptr;
};

// ---- Exchanges --------------------------------------------------------------------

// A file name that names a file in the folder it is put in and nothing else:
// not empty, no separators, drive or stream colon, no "..", no control or
// wildcard characters, no final dot or blank, not a reserved device name
// (CON, NUL, COM1, LPT1, ... with or without an extension).
bool IsPlainFileName(std::u16string_view name);

// The SEM information of a soft id; true when the answer was complete (an
// answer naming a file that is not a plain file name is refused).
// *requestCode gets the request's code (0, a libcurl code or the status).
bool RequestSemInfo(int softId, SemInfo& info, int* requestCode = nullptr);
// The store's ad-app check for the SEM information; true when the answer
// was read; the record's promoted flag and report URL lists are set.
bool RequestAdAppCheck(const SemInfo& info, AppStoreRecord& record, int* requestCode = nullptr);
// The software mapping of a soft id, asked at most once per process (done is
// set before the request goes out, so a failure is not repeated); true when
// this call read an answer.
bool RequestSoftwareMapping(int softId);

// True when the run has a soft id, the soft details are complete, the route
// is not active yet and the product's software manager is not available.
bool ShouldPrepareAppStore();
// Asks the SEM service and the store; true when the route is active now.
bool PrepareAppStore(int softId);

// ---- Switches ---------------------------------------------------------------------

// Store mode: "install" gives the value and "lenovoodd", else "detail" and
// "lenovood". Otherwise "rs" and "lrs", else "rsd" and "lrsd". True when one
// of them has a value.
bool FindStoreSwitch(std::u16string_view params, bool storeMode, std::u16string& value,
                     std::u16string& newSwitch);
// Rebuilds params from its switches with newSwitch set to value: the
// switches in the order first written (a repeated name keeps its first place
// and its last value), the new one last unless it was there; " -name" for the
// value "1", " -name:value" otherwise, a value with blanks in double quotes.
// False (params unchanged) when any argument is empty.
bool ReplaceSwitch(std::u16string& params, std::u16string_view newSwitch,
                   std::u16string_view value);
// The rewriting of a parameter text: the store switch found, the mapping
// asked for once, and with an enabled mapping the switch rewritten. True
// when nothing had to change or the rewrite succeeded.
bool RewriteStoreSwitch(std::u16string& params, bool storeMode);

// ---- Reports and the single-soft install ------------------------------------------

inline constexpr int kStoreReportExposure = 1;
inline constexpr int kStoreReportDownload = 2;
inline constexpr int kStoreReportInstall = 3;
inline constexpr int kStoreReportSemInfo = 4;
inline constexpr int kStoreReportAdAppCheck = 5;

// Requests every report URL of the kind (1, 2 or 3) in order, an app-store
// report after each; the number of URLs whose answer was {"status":0}.
int SendStoreReports(int kind);

inline constexpr uint64_t kStoreDriveMinFreeMb = 260;
inline constexpr int kStoreDownloadSeconds = 1800;

// Installs the run's soft: through the software manager when it is there,
// else through an active app-store route (the package downloaded to
// "zenttemp\" on a drive with room, its MD5 checked, then started, or shown
// in Explorer when `showInExplorer`). The download goes through `engine`.
int InstallThroughSoftwareManagerOrStore(KMain& engine, bool showInExplorer = false);

}  // namespace engine
