// The software-SEM service, the app store's service and the soft-detail
// documents, answered from data folders (each --store-root, then --root):
//
//   POST /sem/lenovomm/get_software_sem_info   sem/info/<software_id>.json
//   POST /sem/lenovomm/get_software_mapping    sem/mapping/<software_id>.json
//   POST /advertappservice/api/adAppCheck      store/<softId>.json
//   GET  /store/report/<kind>/<n>              {"status":0}; ?status=<n> answers that status
//   GET  /softmgr_v2/softdetail/<id>.json      softmgr_v2/softdetail/<id>.json
//
// Answers are templated as channel documents are (${http}, ${https},
// ${md5:<path>}). A missing data file gives 404. The requests are checked and
// the verdict goes into the request log as "check" ("ok" or what was wrong):
// the SEM posts must carry the form content type and the members
// software_id (integer), biz_id "halvane" and, for the SEM information,
// timestamp_ms (decimal text); the ad-app check the JSON content type and
// sign, softId (texts), bizId "halvane", timestamp (integer) and deviceInfo
// with mac, sn and mt (texts). A request that fails its check gets 400.
//
// Broken answers by the path prefix /answer/<mode>: status-500, empty
// (200 with no body), not-json.
#include <json/json.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "routes.h"

namespace services {
namespace {

constexpr const char* kCheckHeader = "X-Services-Check";

std::vector<std::string>& Roots() {
  static std::vector<std::string> roots;
  return roots;
}

bool ReadData(const std::string& relative, std::string* out) {
  for (const std::string& root : Roots()) {
    if (root.empty()) continue;
    std::ifstream in(root + "/" + relative, std::ios::binary);
    if (!in) continue;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  return false;
}

bool ParseJson(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), out, &errors);
}

// An answer from a data file, or the fault the mode asks for.
void Answer(const std::string& relative, const std::string& mode, const std::string& check,
            httplib::Response& res) {
  res.set_header(kCheckHeader, check);
  if (check != "ok") {
    res.status = 400;
    SetBody(res, check + "\n", "text/plain");
    return;
  }
  if (mode == "status-500") {
    res.status = 500;
    SetBody(res, "service error\n", "text/plain");
    return;
  }
  if (mode == "empty") {
    SetBody(res, "", "application/json");
    return;
  }
  if (mode == "not-json") {
    SetBody(res, "<html>not json</html>", "text/html");
    return;
  }
  if (!mode.empty()) {
    res.status = 404;
    SetBody(res, "unknown answer mode " + mode + "\n", "text/plain");
    return;
  }
  std::string text;
  if (!ReadData(relative, &text)) {
    res.status = 404;
    SetBody(res, "no data " + relative + "\n", "text/plain");
    return;
  }
  SendTemplated(res, std::move(text), relative, "application/json");
}

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The SEM posts: form content type, software_id, biz_id, timestamp_ms.
std::string CheckSem(const httplib::Request& req, const Json::Value& body, bool withTimestamp) {
  if (req.get_header_value("Content-Type") != "application/x-www-form-urlencoded")
    return "content type " + req.get_header_value("Content-Type");
  if (!body.isObject()) return "body is not a JSON object";
  if (!body["software_id"].isInt()) return "software_id is not an integer";
  if (withTimestamp) {
    if (body["biz_id"] != "halvane") return "biz_id";
    if (!body["timestamp_ms"].isString() || !IsDecimal(body["timestamp_ms"].asString()))
      return "timestamp_ms is not decimal text";
  }
  return "ok";
}

std::string CheckAdApp(const httplib::Request& req, const Json::Value& body) {
  if (req.get_header_value("Content-Type") != "application/json")
    return "content type " + req.get_header_value("Content-Type");
  if (!body.isObject()) return "body is not a JSON object";
  if (!body["sign"].isString() || !body["softId"].isString()) return "sign or softId";
  if (body["bizId"] != "halvane") return "bizId";
  if (!body["timestamp"].isIntegral()) return "timestamp is not a number";
  const Json::Value& device = body["deviceInfo"];
  if (!device.isObject() || !device["mac"].isString() || !device["sn"].isString() ||
      !device["mt"].isString())
    return "deviceInfo";
  return "ok";
}

void AddRoutes(httplib::Server& server, const std::string& prefix, const std::string& mode_group) {
  const bool with_mode = !mode_group.empty();
  auto mode_of = [with_mode](const httplib::Request& req) {
    return with_mode ? req.matches[1].str() : std::string();
  };
  server.Post(prefix + "/sem/lenovomm/get_software_sem_info",
              [mode_of](const httplib::Request& req, httplib::Response& res) {
                Json::Value body;
                ParseJson(req.body, &body);
                const std::string check = CheckSem(req, body, true);
                const std::string id = check == "ok" ? body["software_id"].asString() : "";
                Answer("sem/info/" + id + ".json", mode_of(req), check, res);
              });
  server.Post(prefix + "/sem/lenovomm/get_software_mapping",
              [mode_of](const httplib::Request& req, httplib::Response& res) {
                Json::Value body;
                ParseJson(req.body, &body);
                const std::string check = CheckSem(req, body, false);
                const std::string id = check == "ok" ? body["software_id"].asString() : "";
                Answer("sem/mapping/" + id + ".json", mode_of(req), check, res);
              });
  server.Post(prefix + "/advertappservice/api/adAppCheck",
              [mode_of](const httplib::Request& req, httplib::Response& res) {
                Json::Value body;
                ParseJson(req.body, &body);
                std::string check = CheckAdApp(req, body);
                const std::string id = check == "ok" ? body["softId"].asString() : "";
                if (check == "ok" && !IsDecimal(id)) check = "softId is not decimal";
                Answer("store/" + id + ".json", mode_of(req), check, res);
              });
  server.Get(prefix + R"(/softmgr_v2/softdetail/([0-9]+)\.json)",
             [mode_of, with_mode](const httplib::Request& req, httplib::Response& res) {
               const std::string id = req.matches[with_mode ? 2 : 1].str();
               Answer("softmgr_v2/softdetail/" + id + ".json", mode_of(req), "ok", res);
             });
}

}  // namespace

void ConfigureStore(const std::vector<std::string>& store_roots, const std::string& root) {
  Roots() = store_roots;
  Roots().push_back(root);
}

void AddStoreRoutes(httplib::Server& server, const Listener&) {
  AddRoutes(server, "", "");
  AddRoutes(server, R"(/answer/([a-z0-9-]+))", "mode");
  server.Get(R"(/store/report/([0-9]+)/([0-9]+))",
             [](const httplib::Request& req, httplib::Response& res) {
               uint64_t status = 0;
               QueryNumber(req, "status", 0, &status);
               SetBody(res, "{\"status\":" + std::to_string(status) + "}", "application/json");
             });
}

}  // namespace services
