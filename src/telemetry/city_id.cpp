// The city-id lookup: a header-only POST and a JSON answer. Apart from the
// city-info lookup because the JSON reader (and the stream library it
// brings) is large in the shipped executable.
#include <json/json.h>

#include <memory>

#include "base/text.h"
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
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  try {
    if (!reader->parse(answer.data(), answer.data() + answer.size(), &root, nullptr))
      return std::nullopt;
    if (!root.isObject()) return std::nullopt;
    const Json::Value& data = root["data"];
    if (!data.isString()) return std::nullopt;
    return cf::text::FromUtf8(data.asString());
  } catch (const std::exception&) {  // nesting beyond the reader's limit
    return std::nullopt;
  }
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
