#include "net/http_request.h"

#include "net/curl_support.h"
#include "net/domain_transfer.h"
#include "net/proxy.h"

namespace net {
namespace {

// The binary and header posts (the city lookup, which tries its endpoints in
// turn) are bounded by PostTimeouts, by default a minute at most, not hours.
constexpr long kRequestSeconds = 10;

constexpr const char* kFormLine = "Content-Type: application/x-www-form-urlencoded";
constexpr const char* kJsonLine = "Content-Type: application/json";

enum class Method { Get, Post };

struct Request {
  Method method = Method::Get;
  const void* bytes = nullptr;
  size_t length = 0;
  std::vector<std::string> header_lines;
  long total_seconds = kRequestSeconds;
  long connect_seconds = kRequestSeconds;
  bool follow_redirects = false;
  bool proxy = true;
  size_t answer_limit = kMaxJsonAnswerBytes;  // bytes of the body kept
};

struct Outcome {
  int setup_code = 0;     // first option that failed, or 0
  int perform_code = -1;  // libcurl code of the request; -1 when not performed
  long status = 0;
  bool status_read = false;
};

// The caller's byte string of the binary and header posts: the answer is
// appended as it arrives, at most `limit` bytes of it.
struct AppendSink {
  std::string* out;
  size_t start;  // the caller's bytes before the answer
  size_t limit;
  bool overflowed = false;
};

size_t AppendToString(char* bytes, size_t size, size_t count, void* data) noexcept {
  size_t n = size * count;
  auto* sink = static_cast<AppendSink*>(data);
  if (n > sink->limit - (sink->out->size() - sink->start)) {
    sink->overflowed = true;
    return 0;  // libcurl stops with a write error
  }
  try {
    sink->out->append(bytes, n);
  } catch (...) {  // out of memory: the request fails, nothing leaves libcurl's frames
    return 0;
  }
  return n;
}

// Runs one exchange with the options in their fixed order; the body goes to
// `sink` through `write`.
Outcome Exchange(CURL* handle, std::u16string_view url, const Request& request,
                 curl_write_callback write, void* sink) {
  Outcome outcome;
  HeaderList headers;
  HeaderBudget header_budget;
  for (const auto& line : request.header_lines) {
    if (!headers.Append(line)) {
      outcome.setup_code = CURLE_OUT_OF_MEMORY;
      return outcome;
    }
  }
  std::string ansi_url = UrlForCurl(RewriteUrl(url));
  OptionChain options(handle);
  options.Set(CURLOPT_URL, ansi_url.c_str());
  if (request.method == Method::Get) {
    options.Set(CURLOPT_HTTPGET, 1L);
  } else {
    options.Set(CURLOPT_POST, 1L)
        .Set(CURLOPT_POSTFIELDS, request.bytes ? request.bytes : "")
        .Set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.length));
  }
  // Certificate checks were set with the handle and stay on.
  options.Set(CURLOPT_HTTPHEADER, headers.get())
      .Set(CURLOPT_TIMEOUT, request.total_seconds)
      .Set(CURLOPT_CONNECTTIMEOUT, request.connect_seconds)
      .Set(CURLOPT_NOSIGNAL, 1L)
      .Set(CURLOPT_WRITEFUNCTION, write)
      .Set(CURLOPT_WRITEDATA, sink)
      .Set(CURLOPT_HEADERFUNCTION, HeaderBudget::HeaderFunction)
      .Set(CURLOPT_HEADERDATA, &header_budget);
  if (request.follow_redirects) {
    options.Set(CURLOPT_FOLLOWLOCATION, 1L)
        .Set(CURLOPT_MAXREDIRS, kMaxRedirects)
        .Set(CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(ansi_url));
  }
  if (!request.proxy) options.Set(CURLOPT_PROXY, "");
  if (!options.ok()) {
    outcome.setup_code = options.code();
    return outcome;
  }
  if (request.proxy) {
    int proxy_code = ApplyProxySettings(handle);
    if (proxy_code != 0) {
      outcome.setup_code = proxy_code;
      return outcome;
    }
  }
  outcome.perform_code = curl_easy_perform(handle);
  if (outcome.perform_code == CURLE_OK) {
    outcome.status_read =
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status) == CURLE_OK;
  }
  return outcome;
}

// HttpGet, HttpGetJson: the body whenever the request completed.
// HttpPostForm(As): the body only for 200 or an unreadable status.
int DocumentRequest(std::u16string_view url, const Request& request, bool body_only_on_200,
                    std::string* body) {
  if (body) body->clear();
  CURL* handle = NewEasyHandle();
  if (!handle) return 2;
  ResponseChunkList chunks(request.answer_limit);
  Outcome outcome = Exchange(handle, url, request, ResponseChunkList::WriteFunction, &chunks);
  curl_easy_cleanup(handle);
  if (outcome.setup_code != 0) return outcome.setup_code;
  if (outcome.perform_code != CURLE_OK) return outcome.perform_code;
  const bool is_200 = !outcome.status_read || outcome.status == 200;
  if (body && (is_200 || !body_only_on_200)) *body = chunks.Join();
  return is_200 ? 0 : int(outcome.status);
}

// HttpPostBinary, HttpPostHeaders: the status, or 0 when the request did not
// complete; the body is appended as it arrives.
int StatusRequest(std::u16string_view url, const Request& request, std::string* out) {
  CURL* handle = NewEasyHandle();
  if (!handle) return 0;
  std::string discard;
  AppendSink sink{out ? out : &discard, 0, request.answer_limit};
  sink.start = sink.out->size();
  Outcome outcome = Exchange(handle, url, request, AppendToString, &sink);
  curl_easy_cleanup(handle);
  // An answer beyond the limit is refused as a whole: the caller's bytes stay
  // as they were.
  if (sink.overflowed) sink.out->resize(sink.start);
  if (outcome.setup_code != 0 || outcome.perform_code != CURLE_OK || !outcome.status_read) return 0;
  return int(outcome.status);
}

Request Form(const void* bytes, size_t length, std::string_view content_type_line) {
  Request r;
  r.method = Method::Post;
  r.bytes = bytes;
  r.length = length;
  r.header_lines = {
      content_type_line.empty() ? std::string(kFormLine) : std::string(content_type_line),
      kUserAgentLine, kAcceptLine};
  return r;
}

}  // namespace

int HttpGet(std::u16string_view url, std::string* body) {
  Request r;
  r.header_lines = {kOctetStreamLine, kUserAgentLine, kAcceptLine};
  r.follow_redirects = true;
  r.answer_limit = kMaxDocumentBytes;
  return DocumentRequest(url, r, false, body);
}

int HttpGetJson(std::u16string_view url, std::string* body) {
  Request r;
  r.header_lines = {kJsonLine, kUserAgentLine, kAcceptLine};
  r.follow_redirects = true;
  return DocumentRequest(url, r, false, body);
}

int HttpPostForm(std::u16string_view url, const void* bytes, size_t length, std::string* body) {
  return DocumentRequest(url, Form(bytes, length, {}), true, body);
}

int HttpPostFormAs(std::u16string_view url, const void* bytes, size_t length, std::string* body,
                   std::string_view content_type_line) {
  return DocumentRequest(url, Form(bytes, length, content_type_line), true, body);
}

int HttpPostBinary(std::u16string_view url, const void* bytes, size_t length, std::string* out,
                   const PostTimeouts& timeouts) {
  Request r;
  r.method = Method::Post;
  r.bytes = bytes;
  r.length = length;
  r.header_lines = {kOctetStreamLine, kUserAgentLine};
  r.total_seconds = timeouts.total_seconds;
  r.connect_seconds = timeouts.connect_seconds;
  r.proxy = false;
  r.answer_limit = kMaxPostAnswerBytes;
  return StatusRequest(url, r, out);
}

int HttpPostHeaders(std::u16string_view url, const std::vector<std::string>& header_lines,
                    std::string* out, const PostTimeouts& timeouts) {
  Request r;
  r.method = Method::Post;
  r.header_lines = {kUserAgentLine};
  r.header_lines.insert(r.header_lines.end(), header_lines.begin(), header_lines.end());
  r.total_seconds = timeouts.total_seconds;
  r.connect_seconds = timeouts.connect_seconds;
  r.proxy = false;
  r.answer_limit = kMaxPostAnswerBytes;
  return StatusRequest(url, r, out);
}

}  // namespace net
