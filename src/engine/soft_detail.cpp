/*
 * Holds the catalogue's base address and one process-wide SoftDetail record. LookupSoftDetail
 * turns a numeric soft id into a URL, fetches it with HttpGet and parses the body as a JSON
 * object. It copies the string members into the record, trims the name to its length cap and
 * derives a file name from the download address. The record's valid flag ends up true only when
 * all five texts are present.
 */
#include "engine/soft_detail.h"

#include <mutex>

#include "app/install_log.h"
#include "base/text.h"
#include "common/service_base.h"
#include "common/vux_json.h"
#include "engine/app_store.h"
#include "net/http_request.h"

namespace engine {
namespace {

namespace json = cf::VuxJson;

// The service is a function-local static, built with the default base on first use;
// SetSoftDetailBase and SoftDetailBase both go through it.
cf::ServiceBase& SoftDetailService() {
  static cf::ServiceBase base(kDefaultSoftDetailBase);
  return base;
}

}  // namespace

void SetSoftDetailBase(std::u16string_view base) { SoftDetailService().Set(base); }

std::u16string SoftDetailBase() { return SoftDetailService().Get(); }

SoftDetail& TheSoftDetail() {
  static SoftDetail detail;
  return detail;
}

std::u16string SoftDetailUrl(std::u16string_view softId) {
  // Only 1 to 10 decimal digits pass: "12345" builds a URL, while "", "12a" or an 11-digit id
  // yields an empty one, and the lookup then stops before any request.
  if (softId.empty() || softId.size() > 10) return {};
  for (char16_t c : softId)
    if (c < u'0' || c > u'9') return {};
  return SoftDetailBase() + u"/softmgr_v2/softdetail/" + std::u16string(softId) + u".json?ver=1";
}

std::u16string SoftFileNameFromUrl(std::u16string_view url) {
  const size_t slash = url.find_last_of(u"\\/");
  std::u16string name(slash == std::u16string_view::npos ? url : url.substr(slash + 1));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && cf::text::EqualsIgnoreCase(name.substr(dot + 1), u"pak"))
    name.resize(dot);
  name = cf::text::ToLower(name);
  const size_t exe = name.find(u".exe");
  if (exe != std::u16string::npos) name.resize(exe + 4);
  // The name is put into paths later: only a name that stays in its folder.
  return IsPlainFileName(name) ? name : std::u16string();
}

bool LookupSoftDetail(std::u16string_view softId) {
  SoftDetail& detail = TheSoftDetail();
  // The flag is cleared first so that every early return leaves it false. The fields themselves
  // are not cleared, so a member missing from this answer keeps the value the record already held.
  detail.valid = false;
  const std::u16string url = SoftDetailUrl(softId);
  if (url.empty()) return false;
  std::string body;
  const int code = net::HttpGet(url, &body);
  app::TheInstallLog().Write("LookupSoftDetail code=%d length=%d", code,
                             static_cast<int>(body.size()));
  if (code != 0 || body.empty()) return false;
  json::Document document;
  if (!document.Parse(cf::text::FromUtf8(body)) || document.Type() != json::kTypeObject)
    return false;
  auto copy = [&](std::u16string_view name, std::u16string& out) {
    if (!document.HasMember(name)) return;
    // A member that is present but not a string leaves the field unchanged.
    if (auto text = document.Member(name).GetString()) out = *text;
  };
  copy(u"logo", detail.logo);
  copy(u"softname", detail.softname);
  // The name goes into titles, the tray tip and the windows' texts, which
  // are laid out and measured: a sane length, whatever the answer holds.
  if (detail.softname.size() > kSoftNameMaxChars) detail.softname.resize(kSoftNameMaxChars);
  copy(u"downurl", detail.downurl);
  copy(u"filemd5", detail.filemd5);
  const std::u16string fileName = SoftFileNameFromUrl(detail.downurl);
  // An address that yields no plain file name leaves the earlier fileName in place.
  if (!fileName.empty()) detail.fileName = fileName;
  detail.valid = detail.Complete();
  return detail.valid;
}

}  // namespace engine
