#include "engine/app_store.h"

#include <chrono>
#include <memory>
#include <optional>

#include "app/install_config.h"
#include "app/install_log.h"
#include "app/launch.h"
#include "app/run_context.h"
#include "app/switch_table.h"
#include "app/working_folder.h"
#include "base/text.h"
#include "common/service_base.h"
#include "common/vux_json.h"
#include "engine/detector.h"
#include "engine/package_loader.h"
#include "engine/package_path.h"
#include "engine/soft_detail.h"
#include "engine/variables.h"
#include "net/http_request.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/threads.h"
#include "telemetry/machine_ids.h"
#include "telemetry/zentrel_report.h"

namespace engine {
namespace {

namespace json = cf::VuxJson;
using cf::text::FromAscii;
using cf::text::FromUtf8;
using cf::text::ToUtf8;

app::InstallLog& Log() { return app::TheInstallLog(); }

constexpr char kJsonLine[] = "Content-Type: application/json";

// ---- Process-wide state -------------------------------------------------------------

struct State {
  platform::Mutex lock;  // record, mapping, bases
  AppStoreRecord record;
  SoftwareMapping mapping;
  cf::ServiceBase semBase{kDefaultSemServiceBase};
  cf::ServiceBase storeBase{kDefaultStoreServiceBase};
  // The registered report, used only under its own lock so that a
  // registration never ends while a report is being sent through it.
  platform::Mutex reportLock;
  Zentrel::ZentrelReport* report = nullptr;
};

State& S() {
  static State state;
  return state;
}

// An app-store report: the record's soft id, soft name and file name, then
// the event's values. Nothing is sent without a registered report.
void SendAppStoreReport(const AppStoreRecord& record, int kind, int number, int flag, int result) {
  std::lock_guard lock(S().reportLock);
  if (!S().report) return;
  S().report->ReportDetail(record.softId, record.softName, record.fileName, kind, number, flag,
                           result);
}

// ---- JSON -------------------------------------------------------------------------

std::string Styled(const json::ValueObject& object) {
  std::u16string text;
  object.WriteTo(text, true, 0, 3);
  return ToUtf8(text) + "\n";
}

const json::Value* Find(const json::Value* object, std::u16string_view name) {
  if (!object || object->type() != json::kTypeObject) return nullptr;
  return static_cast<const json::ValueObject*>(object)->Find(name);
}
const json::ValueObject* FindObject(const json::Value* object, std::u16string_view name) {
  const json::Value* v = Find(object, name);
  return v && v->type() == json::kTypeObject ? static_cast<const json::ValueObject*>(v) : nullptr;
}
std::optional<int64_t> FindInt(const json::Value* object, std::u16string_view name) {
  const json::Value* v = Find(object, name);
  if (!v) return std::nullopt;
  return v->GetInt64();
}
std::optional<bool> FindBool(const json::Value* object, std::u16string_view name) {
  const json::Value* v = Find(object, name);
  if (!v || v->type() != json::kTypeBool) return std::nullopt;
  return static_cast<const json::ValueBool*>(v)->flag();
}
std::optional<std::u16string> FindString(const json::Value* object, std::u16string_view name) {
  const json::Value* v = Find(object, name);
  if (!v) return std::nullopt;
  return v->GetString();
}

// Parses an answer; null unless it is a JSON object.
std::unique_ptr<json::Document> ParseObject(const std::string& body) {
  auto document = std::make_unique<json::Document>();
  if (body.empty() || !document->Parse(FromUtf8(body)) || !document->root() ||
      document->root()->type() != json::kTypeObject)
    return nullptr;
  return document;
}

// The maker's answers carry resp_common.ret 0 when they mean something.
bool RetIsZero(const json::Value* root) {
  const std::optional<int64_t> ret = FindInt(FindObject(root, u"resp_common"), u"ret");
  return ret && *ret == 0;
}

std::optional<int64_t> ParseInt64(std::u16string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

bool IsWebUrl(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// A list of report URLs: texts of web addresses, at most kMaxStoreReportUrls.
std::vector<std::string> UrlList(const json::Value* data, std::u16string_view name) {
  std::vector<std::string> out;
  const json::Value* list = Find(data, name);
  if (!list || list->type() != json::kTypeArray) return out;
  const auto* array = static_cast<const json::ValueArray*>(list);
  for (size_t i = 0; i < array->size() && out.size() < kMaxStoreReportUrls; ++i) {
    const std::optional<std::u16string> url = array->at(i)->GetString();
    if (!url) continue;
    std::string text = ToUtf8(*url);
    if (IsWebUrl(text)) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

// ---- Services ---------------------------------------------------------------------

void SetSemServiceBase(std::u16string_view base) { S().semBase.Set(base); }
std::u16string SemServiceBase() { return S().semBase.Get(); }
void SetStoreServiceBase(std::u16string_view base) { S().storeBase.Set(base); }
std::u16string StoreServiceBase() { return S().storeBase.Get(); }

// ---- Records ----------------------------------------------------------------------

AppStoreRecord TheAppStoreRecord() {
  std::lock_guard lock(S().lock);
  return S().record;
}

bool AppStoreRouteActive() {
  std::lock_guard lock(S().lock);
  return S().record.softId != 0;
}

SoftwareMapping TheSoftwareMapping() {
  std::lock_guard lock(S().lock);
  return S().mapping;
}

void ResetAppStoreForTesting() {
  std::lock_guard lock(S().lock);
  S().record = {};
  S().mapping = {};
}

void SetAppStoreRecordForTesting(const AppStoreRecord& record) {
  std::lock_guard lock(S().lock);
  S().record = record;
}

void SetSoftwareMappingForTesting(const SoftwareMapping& mapping) {
  std::lock_guard lock(S().lock);
  S().mapping = mapping;
}

void AppStoreReportRegistration::Attach(Zentrel::ZentrelReport* report) {
  std::lock_guard lock(S().reportLock);
  report_ = report;
  S().report = report;
}

void AppStoreReportRegistration::Detach() {
  std::lock_guard lock(S().reportLock);
  if (report_ && S().report == report_) S().report = nullptr;
  report_ = nullptr;
}

// ---- Exchanges --------------------------------------------------------------------

bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name.size() > 200) return false;
  if (name.find(u"..") != std::u16string_view::npos) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  if (name.back() == u'.' || name.back() == u' ' || name.front() == u' ') return false;
  // Device names stay devices with any extension ("nul.exe").
  std::u16string stem(name.substr(0, name.find(u'.')));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  stem = cf::text::ToLower(stem);
  static const char16_t* const kDevices[] = {u"con",    u"prn",     u"aux",   u"nul",
                                             u"conin$", u"conout$", u"clock$"};
  for (const char16_t* device : kDevices)
    if (stem == device) return false;
  if (stem.size() == 4 && (stem.starts_with(u"com") || stem.starts_with(u"lpt")) &&
      ((stem[3] >= u'0' && stem[3] <= u'9') || stem[3] == u'\u00b9' || stem[3] == u'\u00b2' ||
       stem[3] == u'\u00b3'))
    return false;
  return true;
}

bool RequestSemInfo(int softId, SemInfo& info, int* requestCode) {
  info = {};
  json::ValueObject request;
  request.Set(u"software_id", std::make_unique<json::ValueLong>(softId));
  request.Set(u"biz_id", std::make_unique<json::ValueString>(FromAscii(kBizId)));
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  request.Set(u"timestamp_ms", std::make_unique<json::ValueString>(FromAscii(std::to_string(now))));
  const std::string body = Styled(request);
  std::string answer;
  const int code = net::HttpPostFormAs(SemServiceBase() + std::u16string(kSemInfoPath), body.data(),
                                       body.size(), &answer, {});
  if (requestCode) *requestCode = code;
  Log().Write("RequestSemInfo softid=%d code=%d", softId, code);
  if (code != 0) return false;
  const auto document = ParseObject(answer);
  if (!document) return false;
  const json::Value* root = document->root();
  if (!RetIsZero(root)) return false;
  info.isSem = FindBool(root, u"is_sem").value_or(false);
  const json::ValueObject* software = FindObject(root, u"software_info");
  const json::ValueObject* sign = FindObject(root, u"sign_info");
  if (!software || !sign) return false;
  const std::optional<int64_t> id = FindInt(software, u"software_id");
  if (!id || *id != softId) return false;
  const json::ValueObject* package = FindObject(software, u"pkg_info");
  if (!package) return false;
  const auto semId = FindString(software, u"sem_software_id");
  const auto url = FindString(package, u"download_url");
  const auto name = FindString(package, u"file_name");
  const auto md5 = FindString(package, u"file_md5");
  const auto size = FindString(package, u"file_size");
  const auto bizId = FindString(sign, u"biz_id");
  const auto timestamp = FindString(sign, u"timestamp_ms");
  const auto signText = FindString(sign, u"sign");
  if (!semId || !url || !name || !md5 || !size || !bizId || !timestamp || !signText) return false;
  const std::optional<int64_t> bytes = ParseInt64(*size);
  if (!bytes) return false;
  // The name becomes a path in a folder whose files are started: a name
  // that could leave it, or name a device or a stream, is refused.
  if (!IsPlainFileName(*name)) {
    Log().Write("RequestSemInfo refused file name");
    return false;
  }
  info.semSoftwareId = *semId;
  info.downloadUrl = *url;
  info.fileName = *name;
  info.fileMd5 = *md5;
  info.fileSize = *bytes;
  info.bizId = *bizId;
  info.timestampMs = *timestamp;
  info.sign = *signText;
  return true;
}

bool RequestAdAppCheck(const SemInfo& info, AppStoreRecord& record, int* requestCode) {
  json::ValueObject request;
  request.Set(u"sign", std::make_unique<json::ValueString>(info.sign));
  request.Set(u"softId", std::make_unique<json::ValueString>(info.semSoftwareId));
  request.Set(u"bizId", std::make_unique<json::ValueString>(FromAscii(kBizId)));
  request.Set(u"timestamp",
              std::make_unique<json::ValueLongLong>(ParseInt64(info.timestampMs).value_or(0)));
  auto device = std::make_unique<json::ValueObject>();
  device->Set(u"mac", std::make_unique<json::ValueString>(telemetry::AdapterMac()));
  device->Set(u"sn", std::make_unique<json::ValueString>(
                         telemetry::BoardSerial(telemetry::kNoMainboardSn)));
  device->Set(u"mt", std::make_unique<json::ValueString>(telemetry::BoardProduct()));
  request.Set(u"deviceInfo", std::move(device));
  const std::string body = Styled(request);
  std::string answer;
  const int code = net::HttpPostFormAs(StoreServiceBase() + std::u16string(kAdAppCheckPath),
                                       body.data(), body.size(), &answer, kJsonLine);
  if (requestCode) *requestCode = code;
  Log().Write("RequestAdAppCheck code=%d", code);
  if (code != 0) return false;
  const auto document = ParseObject(answer);
  if (!document) return false;
  const json::Value* root = document->root();
  const std::optional<int64_t> status = FindInt(root, u"status");
  const json::ValueObject* data = FindObject(root, u"data");
  if (!status || *status != 0 || !data) return false;
  const std::optional<int64_t> isAdApp = FindInt(data, u"isAdApp");
  if (!isAdApp) return false;
  record.promoted = *isAdApp != 0;
  record.exposureUrls = UrlList(data, u"reportExposureUrlList");
  record.downloadUrls = UrlList(data, u"reportDownloadUrlList");
  record.installUrls = UrlList(data, u"reportInstallUrlList");
  return true;
}

bool RequestSoftwareMapping(int softId) {
  {
    std::lock_guard lock(S().lock);
    if (S().mapping.done) return false;
    S().mapping.done = true;
  }
  json::ValueObject request;
  request.Set(u"software_id", std::make_unique<json::ValueLong>(softId));
  const std::string body = Styled(request);
  std::string answer;
  const int code = net::HttpPostFormAs(SemServiceBase() + std::u16string(kSoftwareMappingPath),
                                       body.data(), body.size(), &answer, {});
  Log().Write("RequestSoftwareMapping softid=%d code=%d", softId, code);
  if (code != 0) return false;
  const auto document = ParseObject(answer);
  if (!document) return false;
  const json::Value* root = document->root();
  if (!RetIsZero(root)) return false;
  const json::ValueObject* mapping = FindObject(root, u"software_mapping");
  const std::optional<int64_t> id = FindInt(mapping, u"software_id");
  if (!mapping || !id || *id != softId) return false;
  SoftwareMapping result;
  result.done = true;
  result.isEnabled = FindBool(root, u"is_enabled").value_or(false);
  result.semSoftwareId = FindString(mapping, u"sem_software_id").value_or(u"");
  result.enableStatus = static_cast<int32_t>(FindInt(mapping, u"enable_status").value_or(0));
  std::lock_guard lock(S().lock);
  S().mapping = result;
  return true;
}

bool ShouldPrepareAppStore() {
  if (app::TheRunContext().softId.empty()) return false;
  if (!TheSoftDetail().Complete()) return false;
  if (AppStoreRouteActive()) return false;
  std::u16string path, param;
  return !GetSoftwareManagerCommand(path, param);
}

bool PrepareAppStore(int softId) {
  {
    std::lock_guard lock(S().lock);
    S().record = {};
  }
  AppStoreRecord record;
  record.softId = softId;
  record.softName = TheSoftDetail().softname;

  SemInfo info;
  int code = 0;
  const bool semRead = RequestSemInfo(softId, info, &code);
  SendAppStoreReport(record, kStoreReportSemInfo, 0,
                     (semRead ? 1 : 0) | (semRead && info.isSem ? 2 : 0), code);
  if (!semRead || !info.isSem) return false;
  record.fileName = info.fileName;

  code = 0;
  const bool checkRead = RequestAdAppCheck(info, record, &code);
  SendAppStoreReport(record, kStoreReportAdAppCheck, 0,
                     (checkRead ? 1 : 0) | (checkRead && record.promoted ? 2 : 0), code);
  if (!checkRead || !record.promoted) return false;

  record.url = info.downloadUrl;
  record.md5 = info.fileMd5;
  std::lock_guard lock(S().lock);
  S().record = std::move(record);
  return true;
}

// ---- Switches ---------------------------------------------------------------------

bool FindStoreSwitch(std::u16string_view params, bool storeMode, std::u16string& value,
                     std::u16string& newSwitch) {
  const app::SwitchTable switches = app::ParseSwitches(params);
  const char16_t* const pairs[2][2][2] = {{{u"rs", u"lrs"}, {u"rsd", u"lrsd"}},
                                          {{u"install", u"lenovoodd"}, {u"detail", u"lenovood"}}};
  for (const auto& pair : pairs[storeMode ? 1 : 0]) {
    const std::u16string found = app::SwitchValue(switches, pair[0]);
    if (!found.empty()) {
      value = found;
      newSwitch = pair[1];
      return true;
    }
  }
  return false;
}

bool ReplaceSwitch(std::u16string& params, std::u16string_view newSwitch,
                   std::u16string_view value) {
  if (params.empty() || newSwitch.empty() || value.empty()) return false;
  auto switches = app::OrderedSwitches(params);
  bool set = false;
  for (auto& entry : switches)
    if (cf::text::EqualsIgnoreCase(entry.first, newSwitch)) {
      entry.second = std::u16string(value);
      set = true;
    }
  if (!set) switches.emplace_back(std::u16string(newSwitch), std::u16string(value));
  std::u16string out;
  for (const auto& [name, text] : switches) {
    out += u" -" + name;
    if (text == u"1") continue;
    out += u':';
    // A value with blanks stays one argument.
    const bool quote = text.find_first_of(u" \t") != std::u16string::npos;
    out += quote ? u"\"" + text + u"\"" : text;
  }
  params = std::move(out);
  return true;
}

bool RewriteStoreSwitch(std::u16string& params, bool storeMode) {
  std::u16string value, newSwitch;
  if (!FindStoreSwitch(params, storeMode, value, newSwitch)) return true;
  if (!TheSoftwareMapping().done) RequestSoftwareMapping(cf::text::ReadDecimal(value));
  const SoftwareMapping mapping = TheSoftwareMapping();
  if (!mapping.isEnabled) return true;
  return ReplaceSwitch(params, newSwitch, mapping.semSoftwareId);
}

// ---- Reports and the single-soft install ------------------------------------------

int SendStoreReports(int kind) {
  const AppStoreRecord record = TheAppStoreRecord();
  const std::vector<std::string>* urls = kind == kStoreReportExposure   ? &record.exposureUrls
                                         : kind == kStoreReportDownload ? &record.downloadUrls
                                         : kind == kStoreReportInstall  ? &record.installUrls
                                                                        : nullptr;
  if (!urls) return 0;
  int succeeded = 0;
  int number = 0;
  for (const std::string& url : *urls) {
    ++number;
    std::string answer;
    const int code = net::HttpGet(FromUtf8(url), &answer);
    bool ok = false;
    if (code == 0) {
      const auto document = ParseObject(answer);
      const std::optional<int64_t> status =
          document ? FindInt(document->root(), u"status") : std::nullopt;
      ok = status && *status == 0;
    }
    succeeded += ok ? 1 : 0;
    SendAppStoreReport(record, kind, number, ok ? 1 : 0, code);
  }
  return succeeded;
}

int InstallThroughSoftwareManagerOrStore(KMain& engine, bool showInExplorer) {
  std::u16string path, param;
  if (GetSoftwareManagerCommand(path, param)) {
    const bool started = app::LaunchProcess(path, param, 0, true);
    Log().Write("InstallBySoftMgr started=%d", started ? 1 : 0);
    return started ? 0 : app::kLaunchNoRoute;
  }
  const AppStoreRecord record = TheAppStoreRecord();
  if (record.softId == 0) return kNoInstallRoute;
  SendStoreReports(kStoreReportExposure);
  if (record.url.empty() || record.md5.empty() || !IsPlainFileName(record.fileName))
    return kNoInstallRoute;
  const std::u16string drive = app::PickDrive(kStoreDriveMinFreeMb);
  if (drive.empty()) return kNoDriveForPackage;
  // What lies there is started with full rights: a new folder that only
  // administrators and the system may write to, or nothing at all.
  std::u16string folder;
  int error = 0;
  if (MakePackageFolder(drive + u"zenttemp", folder, &error) != 0) {
    Log().Write("MakePackageFolder %lszenttemp error:%d", drive.c_str(), error);
    return kPackageFolderFailed;
  }
  const std::u16string file = folder + record.fileName;
  int transferCode = 0;
  const int result =
      engine._DownloadSinglePacket(record.url, file, 1, &transferCode, 1, kStoreDownloadSeconds);
  Log().Write("InstallByStore download=%d code=%d", result, transferCode);
  if (result != 0) return result;
  SendStoreReports(kStoreReportDownload);
  PackageHold hold;
  if (hold.Acquire(file) != 0 ||
      !cf::text::EqualsIgnoreCase(FromAscii(hold.Md5Upper()), record.md5) ||
      hold.Md5Upper().empty())
    return kMd5Mismatch;
  bool started = false;
  if (showInExplorer)
    started = platform::ShellOpen(u"open", platform::WindowsFolder() + u"\\explorer.exe",
                                  u"/select," + file) > 32;
  else
    started = app::LaunchProcess(file, u"", 0, true);
  hold.Release();
  Log().Write("InstallByStore started=%d", started ? 1 : 0);
  if (!started) return app::kLaunchNoRoute;
  SendStoreReports(kStoreReportInstall);
  return result;
}

}  // namespace engine
