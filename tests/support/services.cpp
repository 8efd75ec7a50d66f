#include "support/services.h"

#include <fstream>
#include <sstream>

#include "base/text.h"
#include "support/scratch.h"

namespace testsupport {

namespace {

std::string Join(const std::string& base, const std::string& path_and_query) {
  return base.empty() ? std::string() : base + path_and_query;
}

}  // namespace

std::string LocalServices::http_url(const std::string& p) const { return Join(http_base_, p); }
std::string LocalServices::https_url(const std::string& p) const { return Join(https_base_, p); }
std::string LocalServices::untrusted_url(const std::string& p) const {
  return Join(untrusted_base_, p);
}
std::u16string LocalServices::http_url16(const std::string& p) const {
  return cf::text::FromUtf8(http_url(p));
}
std::u16string LocalServices::https_url16(const std::string& p) const {
  return cf::text::FromUtf8(https_url(p));
}
std::u16string LocalServices::untrusted_url16(const std::string& p) const {
  return cf::text::FromUtf8(untrusted_url(p));
}

std::string LocalServices::ca_file() { return FixturePath("ca/ca.pem"); }

std::vector<Json::Value> LocalServices::RequestLog() const {
  std::vector<Json::Value> out;
  if (log_.empty()) return out;
  std::ifstream in(log_, std::ios::binary);
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() == '\r') continue;
    Json::Value v;
    std::string errors;
    std::istringstream s(line);
    if (Json::parseFromStream(builder, s, &v, &errors)) out.push_back(std::move(v));
  }
  return out;
}

std::vector<Json::Value> LocalServices::RequestsFor(const std::string& path) const {
  std::vector<Json::Value> out;
  for (auto& v : RequestLog())
    if (v["path"].asString() == path) out.push_back(v);
  return out;
}

LocalServices& Services() {
  static LocalServices services;
  return services;
}

std::string HeaderValue(const Json::Value& request, const std::string& name) {
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  for (const auto& pair : request["headers"])
    if (lower(pair[0].asString()) == lower(name)) return pair[1].asString();
  return {};
}

}  // namespace testsupport
