/*
 * Helpers the route groups share: bodies sent uncompressed with a fixed length, query parameters
 * parsed from the request target alone, decimal parsing, percent and hex encoding, and the headers
 * a client really sent. Query builds a fresh multimap on every call, so QueryValue, HasQuery and
 * QueryNumber each parse the target again; no state is kept between calls.
 */
#include <algorithm>
#include <memory>

#include "routes.h"

namespace services {

void SetBody(httplib::Response& res, std::string text, const std::string& type) {
  // An empty text gets no content provider: only the body is cleared and the type set.
  if (text.empty()) {
    res.body.clear();
    res.set_header("Content-Type", type);
    return;
  }
  // A provider with a length is written as it is; a plain body would be
  // compressed for clients that accept gzip.
  auto owned = std::make_shared<std::string>(std::move(text));
  // The lambda holds the shared_ptr, so the text stays alive for as long as the library keeps the
  // provider, after this call has returned.
  res.set_content_provider(owned->size(), type,
                           [owned](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(owned->data() + offset, length);
                           });
}

bool ParseU64(const std::string& text, uint64_t* value) {
  // UINT64_MAX has 20 digits, so a longer text cannot fit; leading zeros past 20 characters are
  // refused as well.
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checked before multiplying: 18446744073709551615 passes, but 18446744073709551616 fails at
    // its last digit, since 1844674407370955161 exceeds (UINT64_MAX - 6) / 10.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 &&
               HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::multimap<std::string, std::string> Query(const httplib::Request& req) {
  std::multimap<std::string, std::string> out;
  const size_t q = req.target.find('?');
  if (q == std::string::npos) return out;
  const std::string text = req.target.substr(q + 1);
  size_t pos = 0;
  // Using <= visits a trailing empty item; empty items, such as the middle of "a=1&&b", are
  // skipped below.
  while (pos <= text.size()) {
    const size_t amp = std::min(text.find('&', pos), text.size());
    const std::string item = text.substr(pos, amp - pos);
    if (!item.empty()) {
      const size_t eq = item.find('=');
      // An item without '=', such as "b", is kept with an empty value, so HasQuery still finds it.
      out.emplace(PercentDecode(item.substr(0, eq)),
                  eq == std::string::npos ? std::string() : PercentDecode(item.substr(eq + 1)));
    }
    pos = amp + 1;
  }
  return out;
}

std::string QueryValue(const httplib::Request& req, const char* name) {
  const auto q = Query(req);
  const auto it = q.find(name);
  return it == q.end() ? std::string() : it->second;
}

bool HasQuery(const httplib::Request& req, const char* name) { return Query(req).count(name) > 0; }

bool QueryNumber(const httplib::Request& req, const char* name, uint64_t fallback,
                 uint64_t* value) {
  // A present but empty or non-numeric value returns false and leaves *value untouched.
  if (!HasQuery(req, name)) {
    *value = fallback;
    return true;
  }
  return ParseU64(QueryValue(req, name), value);
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Only unreserved characters pass as they are; every other byte becomes uppercase %XX, so a
    // space gives "%20".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> SentHeaders(const httplib::Request& req) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : req.headers) {
    // Added by the library from the connection, not sent by the client.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    out.emplace_back(name, value);
  }
  return out;
}

}  // namespace services
