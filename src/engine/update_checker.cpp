#include "engine/update_checker.h"

#include <ctime>

#include "app/install_log.h"
#include "app/launch.h"
#include "base/text.h"
#include "common/service_base.h"
#include "engine/package_loader.h"
#include "engine/variables.h"
#include "net/http_request.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/threads.h"
#include "telemetry/info_reports.h"

namespace engine {
namespace {

// Buffers of the description's members, with their terminators.
constexpr size_t kUrlChars = 1024;
constexpr size_t kPathChars = 260;
// Answers larger than this are no update description.
constexpr uint64_t kSwitchFileMax = 64 * 1024;
constexpr int kCurlUnsupportedProtocol = 1;  // CURLE_UNSUPPORTED_PROTOCOL

cf::ServiceBase& UpdateServer() {
  static cf::ServiceBase base(kDefaultUpdateServerBase);
  return base;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHttpsUrl(std::u16string_view url) {
  return cf::text::StartsWithIgnoreCase(url, u"https://") && url.size() > 8;
}

bool IsMd5Text(std::u16string_view text) {
  if (text.size() != 32) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return false;
  return true;
}

std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

// A member of the description: present, not empty and fitting its buffer.
bool Member(std::u16string_view text, std::u16string_view key, size_t buffer,
            std::u16string& value) {
  return ProfileValue(text, u"UiExe", key, value) && !value.empty() && value.size() < buffer;
}

// The installer's own file name with ".bak" before its extension.
std::u16string BackupName() {
  const std::u16string own = platform::ExecutablePath();
  const size_t slash = own.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? own : own.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) return name + u".bak";
  return name.substr(0, dot) + u".bak" + name.substr(dot);
}

std::u16string OwnFolder() {
  const std::u16string own = platform::ExecutablePath();
  const size_t slash = own.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : own.substr(0, slash + 1);
}

// The MD5 of the file read under a hold that denies writing, upper case;
// empty when the file cannot be held or read.
std::u16string HeldMd5(PackageHold& hold, std::u16string_view path) {
  if (path.empty() || hold.Acquire(path) != 0) return {};
  return cf::text::FromAscii(hold.Md5Upper());
}

}  // namespace

void SetUpdateServerBase(std::u16string_view base) { UpdateServer().Set(base); }

std::u16string UpdateServerBase() { return UpdateServer().Get(); }

bool ProfileValue(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                  std::u16string& value) {
  bool in_section = false;
  bool section_seen = false;
  while (!text.empty()) {
    size_t end = text.find_first_of(u"\r\n");
    std::u16string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      const std::u16string_view name =
          Trim(line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1));
      // Only the first section of a name counts.
      if (in_section) return false;
      in_section = !section_seen && cf::text::EqualsIgnoreCase(name, section);
      section_seen = section_seen || in_section;
      continue;
    }
    if (!in_section) continue;
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    if (!cf::text::EqualsIgnoreCase(Trim(line.substr(0, equals)), key)) continue;
    std::u16string_view found = Trim(line.substr(equals + 1));
    if (found.size() >= 2 && (found.front() == u'"' || found.front() == u'\'') &&
        found.back() == found.front())
      found = found.substr(1, found.size() - 2);
    value = std::u16string(found);
    return true;
  }
  return false;
}

int ProfileInt(std::u16string_view text, std::u16string_view section, std::u16string_view key,
               int fallback) {
  std::u16string value;
  if (!ProfileValue(text, section, key, value)) return fallback;
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  int64_t number = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    number = number * 10 + (value[i] - u'0');
    if (number > INT32_MAX) number = INT32_MAX;
  }
  return static_cast<int>(negative ? -number : number);
}

std::u16string ProfileText(std::string_view bytes) {
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return text;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return cf::text::FromUtf8(bytes.substr(3));
  return platform::FromAnsi(bytes);
}

UpdateChecker::UpdateChecker()
    : generator_(static_cast<std::minstd_rand::result_type>(std::time(nullptr))) {}

UpdateChecker& UpdateChecker::Instance() {
  static UpdateChecker checker;
  return checker;
}

void UpdateChecker::SetDrawForTesting(std::function<uint32_t()> draw) {
  std::lock_guard<platform::Mutex> guard(lock_);
  draw_ = std::move(draw);
}

UpdateOutcome UpdateChecker::lastOutcome() const {
  std::lock_guard<platform::Mutex> guard(lock_);
  return outcome_;
}

std::u16string UpdateChecker::readyPath() const {
  std::lock_guard<platform::Mutex> guard(lock_);
  return ready_;
}

int UpdateChecker::CheckForUpdate() {
  std::lock_guard<platform::Mutex> guard(lock_);
  ready_.clear();
  return Check();
}

int UpdateChecker::Finish(uint32_t stage, uint32_t error, uint32_t download, int result) {
  outcome_ = {stage, error, download};
  app::TheInstallLog().Write("UpdateCheck stage:%u error:%u download:%u result:%d", stage, error,
                             download, result);
  Zentrel::KUpdateInfoReport report;
  report.first = stage;
  report.second = error;
  report.third = download;
  report.SendReport();
  return result;
}

int UpdateChecker::Check() {
  // 1. The local switch file beside the installer.
  const std::u16string switch_file = OwnFolder() + std::u16string(kUpdateSwitchFileName);
  if (platform::FileExists(switch_file)) {
    std::string bytes;
    platform::ReadWholeFile(switch_file, bytes, kSwitchFileMax);
    if (ProfileInt(ProfileText(bytes), u"updatecheck", u"switch", 1) != 1)
      return Finish(kUpdateSwitchedOff, 0, 0, 0);
  }

  // 2. The description, from an HTTPS server whose certificate checks out
  // (the request follows redirects only to https). It is read in memory: no
  // copy of it is left in the temporary folder.
  section_ = u"UiExe";
  valueName_ = std::u16string(kUpdateRecordValue);
  const std::u16string description_url =
      UpdateServerBase() + std::u16string(kUpdateDescriptionPath);
  if (!IsHttpsUrl(description_url))
    return Finish(kUpdateDescription, kCurlUnsupportedProtocol, 0, 0);
  std::string body;
  const int fetched = net::HttpGet(description_url, &body);
  if (fetched != 0) return Finish(kUpdateDescription, uint32_t(fetched), 0, 0);
  const std::u16string text = ProfileText(body);
  std::u16string url, md5, dir;
  if (!Member(text, u"url", kUrlChars, url)) return Finish(kUpdateDescription, kUpdateNoUrl, 0, 0);
  // The build comes over HTTPS as well; a description that names another
  // address is told apart from one that names none.
  if (!IsHttpsUrl(url)) {
    app::TheInstallLog().Write("UpdateCheck url %ls: not https, not fetched", url.c_str());
    return Finish(kUpdateDescription, kUpdateUrlNotHttps, 0, 0);
  }
  if (!Member(text, u"md5", kPathChars, md5) || !IsMd5Text(md5))
    return Finish(kUpdateDescription, kUpdateNoMd5, 0, 0);
  if (!Member(text, u"dir", kPathChars, dir)) return Finish(kUpdateDescription, kUpdateNoDir, 0, 0);
  url_ = url;
  md5_ = Upper(md5);
  probability_ = ProfileInt(text, u"UiExe", u"probability", 0);
  ExpandBuiltinVariables(dir);
  if (dir.back() != u'\\') dir += u'\\';
  target_ = dir + BackupName();

  // 3. The share of installations that take it.
  const uint32_t draw = draw_ ? draw_() : uint32_t(generator_() % 10000);
  if (probability_ <= 0 || draw >= uint32_t(probability_)) return Finish(kUpdateNotDrawn, 0, 0, 0);

  std::u16string target = target_;
  ExpandBuiltinVariables(target);

  // 4. A build verified by an earlier run, where this description keeps it.
  // The record can be written by any program the user runs: a build
  // anywhere else may have anything beside it, and is not started.
  platform::RegKey record;
  std::u16string cached;
  if (record.Open(platform::RegRoot::ClassesRoot, kUpdateRecordKey) == 0 &&
      record.ReadString(valueName_, cached) == 0 && !cached.empty()) {
    PackageHold hold;
    if (!cf::text::EqualsIgnoreCase(cached, target)) {
      app::TheInstallLog().Write("UpdateCheck %ls: not where the description keeps the build",
                                 cached.c_str());
    } else if (HeldMd5(hold, cached) == md5_) {
      ready_ = cached;
      return Finish(kUpdateReady, 0, 0, 1);
    }
  }
  record.Close();

  // Download it; 5. its MD5: a build that does not match never reaches the
  // target (and whatever was there stays), and is never recorded.
  int transfer = 0;
  const int downloaded =
      DownloadToFile(url_, target, &transfer, nullptr, 300, [this](std::u16string_view part) {
        PackageHold hold;
        return HeldMd5(hold, part) == md5_;
      });
  if (downloaded == kDownloadRejected) return Finish(kUpdateVerify, 0, 0, 0);
  if (downloaded != 0) return Finish(kUpdateDownload, uint32_t(transfer), uint32_t(downloaded), 0);
  if (record.Create(platform::RegRoot::ClassesRoot, kUpdateRecordKey) == 0)
    record.SetValue(valueName_, platform::RegValue::Sz(target));
  ready_ = target;
  return Finish(kUpdateReady, 0, 0, 1);
}

bool UpdateChecker::StartUpdatedBuild(std::u16string_view commandLine) {
  std::lock_guard<platform::Mutex> guard(lock_);
  if (ready_.empty()) return false;
  // Exactly the file whose MD5 matched, checked again while nobody can write,
  // replace or delete it, and held until the new process has been created.
  PackageHold hold;
  if (HeldMd5(hold, ready_) != md5_) {
    app::TheInstallLog().Write("UpdateCheck the build changed after its check: %ls",
                               ready_.c_str());
    return false;
  }
  std::u16string param(commandLine);
  param += param.empty() ? u"-update:0" : u" -update:0";
  const bool started = app::LaunchProcess(ready_, param, 0, true);
  hold.Release();
  app::TheInstallLog().Write("UpdateCheck start %ls: %d", ready_.c_str(), started ? 1 : 0);
  return started;
}

}  // namespace engine
