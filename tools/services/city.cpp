// The city services: the city-id lookup and the city-info packet service.
//
//   POST <pairs>/ip/cityid    empty body, the lookup's header lines; answers
//                             {"data":"<city>"}. The header lines are checked
//                             (Content-Type: text/plain, from: vorel,
//                             version: 1, lnt: 0, lat: 0).
//   POST <pairs>/cityinfo     the 28-byte packet: length 28, CRC-32 of bytes
//                             6-27, scrambled payload of 2 zero bytes, the
//                             machine identifier's first 16 bytes, 4 zero
//                             bytes. A bad packet gets 400 and no body. The
//                             answer: 2 length bytes, CRC-32 of the rest, the
//                             scrambled UTF-8 text
//                             {"cityid":"<city>","name":"<name>"}.
//
// <pairs> are path segments "/<key>/<value>" before the endpoint's own path,
// so that an installer given a base or an endpoint with that prefix gets
// them:
//   /city/<id>          the city id answered (default 110100)
//   /answer/<mode>      cityid: empty, not-json
//                       cityinfo: empty, short6 (exactly 6 bytes), bad-crc,
//                       error (the text "1#..." with a sound CRC), stall
//                       (nothing for stall-ms, then the sound answer)
//   /stall-ms/<ms>      the pause of the stall mode (default 20000)
//
// Each request's verdict goes into the request log as "check": "ok" or what
// was wrong; for a sound packet also the unscrambled identifier:
// "ok idex=<16 characters>".
#include <chrono>
#include <map>
#include <thread>

#include "routes.h"
#include "telemetry/install_report.h"

namespace services {
namespace {

// The service's own copy of the scrambling key: byte i XOR key[i mod 16].
constexpr std::string_view kKey = "tWmQpRfYbXkJeDsA";
constexpr const char* kCheckHeader = "X-Services-Check";

std::string Scramble(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ kKey[i % 16]);
  return out;
}

uint32_t Dword(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The "/<key>/<value>" pairs before `suffix`; false when the path is not
// made of them.
bool Pairs(const std::string& path, std::string_view suffix,
           std::map<std::string, std::string>* out) {
  if (path.size() < suffix.size() ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string_view rest(path.data(), path.size() - suffix.size());
  while (!rest.empty()) {
    if (rest[0] != '/') return false;
    rest.remove_prefix(1);
    const size_t a = rest.find('/');
    if (a == std::string_view::npos || a == 0) return false;
    const std::string key(rest.substr(0, a));
    rest.remove_prefix(a + 1);
    const size_t b = rest.find('/');
    const std::string value(rest.substr(0, b));
    if (value.empty()) return false;
    (*out)[key] = value;
    rest.remove_prefix(b == std::string_view::npos ? rest.size() : b);
  }
  return true;
}

std::string Value(const std::map<std::string, std::string>& pairs, const char* key,
                  const char* fallback) {
  auto it = pairs.find(key);
  return it == pairs.end() ? fallback : it->second;
}

void CityId(const httplib::Request& req, httplib::Response& res) {
  std::map<std::string, std::string> pairs;
  if (!Pairs(req.path, "/ip/cityid", &pairs)) {
    res.status = 404;
    return;
  }
  std::string check = "ok";
  // "uniqid" is not among them: the HTTP library drops a header line with an
  // empty value, and the value stays empty until the lookup has a user id.
  const struct {
    const char* name;
    const char* value;
  } expected[] = {{"Content-Type", "text/plain"},
                  {"from", "vorel"},
                  {"version", "1"},
                  {"lnt", "0"},
                  {"lat", "0"}};
  for (const auto& e : expected) {
    if (!req.has_header(e.name) || req.get_header_value(e.name) != e.value) {
      check = std::string("bad header ") + e.name;
      break;
    }
  }
  if (!req.body.empty()) check = "body not empty";
  res.set_header(kCheckHeader, check);
  const std::string mode = Value(pairs, "answer", "ok");
  const std::string city = Value(pairs, "city", "110100");
  res.status = 200;
  if (mode == "ok")
    SetBody(res, "{\"data\":\"" + city + "\"}", "application/json");
  else if (mode == "empty")
    SetBody(res, "", "application/json");
  else if (mode == "not-json")
    SetBody(res, "<html>city " + city + "</html>", "text/html");
  else
    res.status = 404;
}

// The packet's verdict: "ok idex=..." or what is wrong with it.
std::string CheckPacket(std::string_view packet) {
  if (packet.size() != 28) return "bad size " + std::to_string(packet.size());
  if ((static_cast<uint8_t>(packet[0]) | static_cast<uint8_t>(packet[1]) << 8) != 28)
    return "bad length field";
  if (Dword(packet, 2) != telemetry::Crc32(packet.substr(6))) return "bad crc";
  const std::string payload = Scramble(packet.substr(6));
  if (payload.compare(0, 2, std::string(2, '\0')) != 0 ||
      payload.compare(18, 4, std::string(4, '\0')) != 0)
    return "bad padding";
  std::string idex = payload.substr(2, 16);
  idex.resize(idex.find('\0') == std::string::npos ? idex.size() : idex.find('\0'));
  return "ok idex=" + idex;
}

std::string CityAnswer(const std::string& text, bool bad_crc) {
  std::string answer(6, '\0');
  answer += Scramble(text);
  const size_t length = answer.size();
  answer[0] = static_cast<char>(length & 0xFF);
  answer[1] = static_cast<char>((length >> 8) & 0xFF);
  uint32_t crc = telemetry::Crc32(std::string_view(answer).substr(6));
  if (bad_crc) crc ^= 1;
  for (int i = 0; i < 4; ++i) answer[2 + i] = static_cast<char>(crc >> (8 * i));
  return answer;
}

void CityInfo(const httplib::Request& req, httplib::Response& res) {
  std::map<std::string, std::string> pairs;
  if (!Pairs(req.path, "/cityinfo", &pairs)) {
    res.status = 404;
    return;
  }
  const std::string check = CheckPacket(req.body);
  res.set_header(kCheckHeader, check);
  if (check.rfind("ok", 0) != 0) {
    res.status = 400;
    return;
  }
  const std::string mode = Value(pairs, "answer", "ok");
  const std::string city = Value(pairs, "city", "110100");
  const std::string text = "{\"cityid\":\"" + city + "\",\"name\":\"城市\"}";
  res.status = 200;
  if (mode == "ok") {
    SetBody(res, CityAnswer(text, false), "application/octet-stream");
  } else if (mode == "empty") {
    SetBody(res, "", "application/octet-stream");
  } else if (mode == "short6") {
    SetBody(res, CityAnswer("", false), "application/octet-stream");
  } else if (mode == "bad-crc") {
    SetBody(res, CityAnswer(text, true), "application/octet-stream");
  } else if (mode == "error") {
    SetBody(res, CityAnswer("1#no city for this address", false), "application/octet-stream");
  } else if (mode == "stall") {
    uint64_t ms = 20000;
    if (!ParseU64(Value(pairs, "stall-ms", "20000"), &ms)) ms = 20000;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    SetBody(res, CityAnswer(text, false), "application/octet-stream");
  } else {
    res.status = 404;
  }
}

}  // namespace

void AddCityRoutes(httplib::Server& server, const Listener&) {
  server.Post(R"((/[a-z-]+/[A-Za-z0-9-]+)*/ip/cityid)", CityId);
  server.Post(R"((/[a-z-]+/[A-Za-z0-9-]+)*/cityinfo)", CityInfo);
}

}  // namespace services
