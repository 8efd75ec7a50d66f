// The city-id lookup: a header-only POST and a JSON answer, read with the
// installer's own JSON model (a general JSON library with its stream classes
// would add about a megabyte to the shipped executable).
#include "base/text.h"
#include "common/vux_json.h"
#include "platform/codepage.h"
#include "telemetry/city_lookup.h"

namespace telemetry {
namespace detail {

std::vector<std::string> CityIdHeaderLines(std::u16string_view user_id) {
  std::u16string id;
  for (char16_t c : user_id)
    if (c != u'\r' && c != u'\n') id.push_back(c);
  // libcurl drops a line "Name:" with nothing after it; "Name;" sends the
  // header with an empty value.
  std::string uniqid = id.empty() ? "uniqid;" : "uniqid: " + platform::ToAnsi(id);
  return {"Content-Type: text/plain", "from: vorel", "version: 1", "lnt: 0", "lat: 0",
          std::move(uniqid)};
}

std::optional<std::u16string> ParseCityIdAnswer(std::string_view answer) {
  namespace json = cf::VuxJson;
  json::Document document;
  if (!document.Parse(cf::text::FromUtf8(answer)) || document.Type() != json::kTypeObject ||
      !document.HasMember(u"data"))
    return std::nullopt;
  return document.Member(u"data").GetString();
}

}  // namespace detail

std::optional<std::u16string> LookupCityId() {
  // The membership user id has no source yet: the value goes out empty.
  std::string answer;
  net::HttpPostHeaders(CityIdUrl(), detail::CityIdHeaderLines(u""), &answer, CityTimeouts());
  if (answer.empty()) return std::nullopt;
  return detail::ParseCityIdAnswer(answer);
}

}  // namespace telemetry
