// /status/<code>, /redirect/<code> and /echo.
//   /status/<code>?body=<text>       that status; the body given (none: empty)
//   /redirect/<code>?to=<url>&n=<k>  k hops (default 1) of that code, then the target
//   /echo                            200 with JSON describing the request as received
#include <json/json.h>

#include "routes.h"

namespace services {
namespace {

template <typename Handler>
void AnyMethod(httplib::Server& server, const std::string& pattern, Handler handler) {
  server.Get(pattern, handler);  // HEAD too
  server.Post(pattern, handler);
  server.Put(pattern, handler);
  server.Patch(pattern, handler);
  server.Delete(pattern, handler);
  server.Options(pattern, handler);
}

void Status(const httplib::Request& req, httplib::Response& res) {
  uint64_t code = 0;
  if (!ParseU64(req.matches[1].str(), &code) || code < 200 || code > 599) {
    res.status = 400;
    SetBody(res, "status out of range\n", "text/plain");
    return;
  }
  res.status = static_cast<int>(code);
  // These two never carry a body.
  if (code == 204 || code == 304) return;
  SetBody(res, QueryValue(req, "body"), "text/plain; charset=utf-8");
}

void Redirect(const Listener& listener, const httplib::Request& req, httplib::Response& res) {
  uint64_t code = 0, hops = 0;
  if (!ParseU64(req.matches[1].str(), &code) ||
      (code != 301 && code != 302 && code != 303 && code != 307 && code != 308) ||
      !HasQuery(req, "to") || !QueryNumber(req, "n", 1, &hops) || hops == 0) {
    res.status = 400;
    SetBody(res, "expected /redirect/301|302|303|307|308?to=<url>[&n=<hops>]\n", "text/plain");
    return;
  }
  res.status = static_cast<int>(code);
  const std::string to = QueryValue(req, "to");
  if (hops == 1) {
    res.set_header("Location", to);
  } else {
    res.set_header("Location", listener.scheme + "://" + req.get_header_value("Host") +
                                   "/redirect/" + std::to_string(code) +
                                   "?n=" + std::to_string(hops - 1) + "&to=" + PercentEncode(to));
  }
  SetBody(res, "", "text/plain");
}

void Echo(const httplib::Request& req, httplib::Response& res) {
  Json::Value v;
  v["method"] = req.method;
  v["path"] = req.path;
  v["target"] = req.target;
  v["query"] = Json::Value(Json::objectValue);
  for (const auto& [name, value] : services::Query(req)) v["query"][name] = value;
  v["headers"] = Json::Value(Json::arrayValue);
  for (const auto& [name, value] : SentHeaders(req)) {
    Json::Value pair(Json::arrayValue);
    pair.append(name);
    pair.append(value);
    v["headers"].append(pair);
  }
  v["body_length"] = static_cast<Json::UInt64>(req.body.size());
  v["body_hex"] = Hex(req.body);
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  res.status = 200;
  SetBody(res, Json::writeString(w, v) + "\n", "application/json");
}

}  // namespace

void AddBasicRoutes(httplib::Server& server, const Listener& listener) {
  AnyMethod(server, R"(/status/([0-9]+))", Status);
  AnyMethod(server, R"(/redirect/([0-9]+))",
            [listener](const httplib::Request& req, httplib::Response& res) {
              Redirect(listener, req, res);
            });
  AnyMethod(server, "/echo", Echo);
}

}  // namespace services
