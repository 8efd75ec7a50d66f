#include "net/curl_support.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "net/http_request.h"
#include "platform/codepage.h"
#include "platform/threads.h"

namespace net {
namespace {

platform::Mutex trust_mutex;
std::string trusted_authority;  // file in the form libcurl opens it

cf::LogChannel log_channel("", 512);

}  // namespace

void SetTrustedAuthorityFile(std::u16string_view path) {
  std::lock_guard<platform::Mutex> lock(trust_mutex);
  trusted_authority = platform::ToAnsi(path);
}

CURL* NewEasyHandle() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  (void)initialised;
  CURL* handle = curl_easy_init();
  if (handle && ApplyTrust(handle) != CURLE_OK) {
    curl_easy_cleanup(handle);
    return nullptr;
  }
  return handle;
}

const char* RedirectProtocols(std::string_view url) {
  constexpr std::string_view kScheme = "https:";
  bool https = url.size() >= kScheme.size();
  for (size_t i = 0; https && i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    https = c == kScheme[i];
  }
  return https ? "https" : "http,https";
}

CURLcode ApplyTrust(CURL* handle) {
  CURLcode code;
  // Web requests only; a redirect cannot lead to a local file or another
  // protocol either.
  if ((code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https")) != CURLE_OK)
    return code;
  if ((code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) != CURLE_OK)
    return code;
  if ((code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L)) != CURLE_OK) return code;
  if ((code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L)) != CURLE_OK) return code;
  std::string authority;
  {
    std::lock_guard<platform::Mutex> lock(trust_mutex);
    authority = trusted_authority;
  }
  if (!authority.empty()) {
    if ((code = curl_easy_setopt(handle, CURLOPT_CAINFO, authority.c_str())) != CURLE_OK) {
      return code;
    }
  }
#if defined(_WIN32)
  // Schannel asks the issuer's revocation service; one that cannot be reached
  // (a closed network, a private authority) must not refuse the connection,
  // while a certificate that is known to be revoked still does.
  if ((code = curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT))) !=
      CURLE_OK) {
    return code;
  }
#endif
  return CURLE_OK;
}

HeaderList::~HeaderList() { curl_slist_free_all(list_); }

bool HeaderList::Append(const std::string& line) {
  curl_slist* next = curl_slist_append(list_, line.c_str());
  if (!next) return false;
  list_ = next;
  return true;
}

bool AppendDownloadHeaders(HeaderList& list) {
  return list.Append(kOctetStreamLine) && list.Append(kUserAgentLine) && list.Append(kAcceptLine);
}

bool ResponseChunkList::Append(const char* bytes, size_t count) noexcept {
  if (overflowed_) return false;
  if (count > limit_ - size_) {
    overflowed_ = true;
    chunks_.clear();  // the answer is refused as a whole
    size_ = 0;
    return false;
  }
  try {
    chunks_.push_back(std::make_unique<std::string>(bytes, count));
  } catch (...) {  // out of memory: the request fails, nothing leaves libcurl's frames
    return false;
  }
  size_ += count;
  return true;
}

std::string ResponseChunkList::Join() {
  std::string joined;
  joined.reserve(size_);
  for (const auto& chunk : chunks_) joined += *chunk;
  chunks_.clear();
  size_ = 0;
  return joined;
}

size_t ResponseChunkList::WriteFunction(char* bytes, size_t size, size_t count,
                                        void* list) noexcept {
  size_t n = size * count;
  if (!list || !n) return n;
  return static_cast<ResponseChunkList*>(list)->Append(bytes, n) ? n : 0;
}

size_t HeaderBudget::HeaderFunction(char*, size_t size, size_t count, void* data) noexcept {
  size_t n = size * count;
  auto* budget = static_cast<HeaderBudget*>(data);
  if (!budget) return n;
  if (n > budget->limit - budget->used) return 0;  // libcurl stops with a write error
  budget->used += n;
  return n;
}

CURLcode SetDirect(CURL* handle) { return curl_easy_setopt(handle, CURLOPT_PROXY, ""); }

std::string UrlForCurl(std::u16string_view url) { return platform::ToAnsi(url); }

void SetLogSink(LogSink sink) { log_channel.SetSink(sink); }

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_channel.Write(format, args);
  va_end(args);
}

}  // namespace net
