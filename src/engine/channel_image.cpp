/*
 * Decides whether a run's soft goes through the product's software manager, and downloads the
 * channel image into a folder before any window exists. Sources 0, 4 and 5 fetch a fixed "100.png"
 * named after the tryno id or "oxtrel". The other sources first download the configuration
 * server's area document to "evade.dat" and look up the machine's city. They then fetch an "ald_"
 * or "ald2_" image as "110.png" and may mark the run as being in a restricted area. Pictures are
 * accepted only when they decode, through a check handed to DownloadToFile.
 */
#include "engine/channel_image.h"

#include "app/install_log.h"
#include "app/installed_products.h"
#include "app/run_context.h"
#include "base/text.h"
#include "common/service_base.h"
#include "common/vux_json.h"
#include "engine/install_config_mgr.h"
#include "engine/package_loader.h"
#include "engine/soft_detail.h"
#include "platform/file.h"
#include "platform/image.h"
#include "telemetry/city_lookup.h"

namespace engine {
namespace {

namespace json = cf::VuxJson;
using cf::text::FromAscii;
using cf::text::JoinPath;

// A function-local static, built with the default base on first use. Set and Get on it are how
// SetChannelImageBase and ChannelImageBase override and read the base.
cf::ServiceBase& ChannelImageService() {
  static cf::ServiceBase base(kDefaultChannelImageBase);
  return base;
}

// Each image is small; a server that stalls costs at most this.
constexpr int kImageSeconds = 30;

// A picture that does not decode never takes the place of the packet's own.
bool Decodes(std::u16string_view path) {
  // The read is capped at kMaxImageFileBytes. A failed read (non-zero result) or undecodable bytes
  // make the download count as failed.
  std::string bytes;
  return platform::ReadWholeFile(path, bytes, platform::kMaxImageFileBytes) == 0 &&
         platform::DecodeImage(bytes) != nullptr;
}

// The area document, or (`picture`) an image that must decode.
bool Download(std::u16string_view url, std::u16string_view path, bool picture) {
  int code = 0;
  // Only pictures get the Decodes check. The area document is taken as it arrives, because
  // ParseAreaDocument tolerates any text.
  const int result =
      DownloadToFile(url, path, &code, nullptr, kImageSeconds,
                     picture ? std::function<bool(std::u16string_view)>(Decodes) : nullptr);
  app::TheInstallLog().Write("FetchChannelImage %ls result=%d", std::u16string(url).c_str(),
                             result);
  return result == 0;
}

std::u16string ImageUrl(std::u16string_view name) {
  // For example, the name "oxtrel" gives base + "/sem/installer/oxtrel.png".
  return ChannelImageBase() + u"/sem/installer/" + std::u16string(name) + u".png";
}

}  // namespace

void SetChannelImageBase(std::u16string_view base) { ChannelImageService().Set(base); }

std::u16string ChannelImageBase() { return ChannelImageService().Get(); }

bool UseSoftwareManager(const app::RunContext& context) {
  // Sources 2 and 5 are ruled out before the soft id or the installed products are looked at.
  if (context.source == 2 || context.source == 5) return false;
  if (context.softId.empty() || !TheSoftDetail().valid) return false;
  if (app::IsVorelInstalled()) return true;
  if (context.source == 4 && app::IsOxtrelInstalled()) return true;
  return context.channel.scene == 1;
}

AreaDocument ParseAreaDocument(std::string_view body) {
  AreaDocument area;
  json::Document document;
  if (body.empty() || !document.Parse(cf::text::FromUtf8(body)) ||
      document.Type() != json::kTypeObject)
    return area;
  if (document.HasMember(u"popstyle")) {
    // Any non-zero number becomes popstyle 1. A missing or non-numeric member leaves 0, and then
    // the area text is not read at all.
    if (auto number = document.Member(u"popstyle").GetInt64()) area.popstyle = *number != 0;
  }
  if (area.popstyle != 0 && document.HasMember(u"area")) {
    if (auto text = document.Member(u"area").GetString()) area.area = *text;
  }
  return area;
}

bool FetchChannelImage(app::RunContext& context, int32_t trynoId, std::u16string_view folder) {
  // Runs with a soft id fetch no image unless they are source 4, and source 3 never fetches one.
  if (!context.softId.empty() && context.source != 4) return false;
  if (context.source == 3) return false;
  if (!platform::DirectoryExists(folder)) return false;
  const std::u16string tryno = FromAscii(std::to_string(trynoId));
  std::u16string url, file;
  if (context.source == 0 || context.source == 5 || context.source == 4) {
    url = ImageUrl(context.source == 4 ? std::u16string(u"oxtrel") : tryno);
    file = JoinPath(folder, u"100.png");
  } else {
    // The channel's area: a machine whose city is in it gets the restricted
    // image (and no recommendation pop-up later).
    AreaDocument area;
    const std::u16string areaFile = JoinPath(folder, u"evade.dat");
    if (Download(ConfigServerBase() + u"/aldconfig/area.dat", areaFile, false)) {
      std::string body;
      if (platform::ReadWholeFile(areaFile, body, 1 << 20) == 0) area = ParseAreaDocument(body);
    }
    // An unknown city becomes the empty string, and find of an empty string returns 0. So an
    // unknown city always counts as in the area, even when the area text is empty. A known city
    // with popstyle 0 has an empty area text and is never in it.
    const std::u16string city = telemetry::LookupCityId().value_or(std::u16string());
    const bool inArea = area.area.find(city) != std::u16string::npos;
    app::TheInstallLog().Write("FetchChannelImage popstyle=%d city=%ls in area=%d", area.popstyle,
                               city.c_str(), inArea ? 1 : 0);
    if (inArea) context.inRestrictedArea = true;
    // With tryno 12, a city in the area fetches "ald_12.png" and one outside fetches
    // "ald2_12.png", both saved as "110.png".
    url = ImageUrl((inArea ? u"ald_" : u"ald2_") + tryno);
    file = JoinPath(folder, u"110.png");
  }
  // Even after a reported success, the file must exist for the call to return true.
  return Download(url, file, true) && platform::FileExists(file);
}

}  // namespace engine
