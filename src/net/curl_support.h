// What every libcurl user of the installer shares: process-wide set-up, the
// certificate authority trusted for HTTPS, header lists, the received-chunk
// list and the log sink of the network layer.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.h"
#include "net/limits.h"

namespace net {

// curl_global_init once per process; a new easy handle (null when none can
// be made) with the trust settings applied.
CURL* NewEasyHandle();

// Sets the options every handle carries: web protocols only, certificate
// verification on, and the test
// authority when one was named (SetTrustedAuthorityFile). Returns the libcurl
// code of the first option that failed.
CURLcode ApplyTrust(CURL* handle);

// The protocols a redirect may lead to from `url`: what was asked over HTTPS
// is never taken from a plain HTTP server ("https"); else "http,https".
const char* RedirectProtocols(std::string_view url);

// A libcurl header list freed with its owner.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList();
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  // False when the line could not be added (out of memory).
  bool Append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Sets options on a handle in order; once one fails the rest are skipped and
// code() is what that option gave.
class OptionChain {
 public:
  explicit OptionChain(CURL* handle) : handle_(handle) {}
  template <typename T>
  OptionChain& Set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(handle_, option, value);
    return *this;
  }
  bool ok() const { return code_ == CURLE_OK; }
  CURLcode code() const { return code_; }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

// The three extra lines of downloads and GET requests.
inline constexpr const char* kOctetStreamLine = "Content-Type: application/octet-stream";
inline constexpr const char* kUserAgentLine = "User-Agent: Mozilla/4.0";
inline constexpr const char* kAcceptLine = "Accept: */*";
// Appends those three lines; false when the list could not grow.
bool AppendDownloadHeaders(HeaderList& list);

// Chunks as libcurl delivers them, joined once the request is over. At most
// `limit` bytes are kept: a chunk that would go beyond it fails the request
// and drops what was kept.
class ResponseChunkList {
 public:
  explicit ResponseChunkList(size_t limit) : limit_(limit) {}
  // False when the chunk goes beyond the limit or cannot be copied.
  bool Append(const char* bytes, size_t count) noexcept;
  // Bytes kept so far.
  size_t size() const { return size_; }
  // A chunk went beyond the limit.
  bool overflowed() const { return overflowed_; }
  // The chunks in arrival order as one buffer; the list is empty afterwards.
  std::string Join();
  // A libcurl write function whose data is a ResponseChunkList; 0 (libcurl's
  // write error) when the chunk is refused.
  static size_t WriteFunction(char* bytes, size_t size, size_t count, void* list) noexcept;

 private:
  std::vector<std::unique_ptr<std::string>> chunks_;
  size_t limit_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

// The header bytes of one exchange (every answer of a redirect chain). As
// libcurl's header function it fails the transfer once they pass the limit,
// so libcurl stores no more of them either.
struct HeaderBudget {
  size_t used = 0;
  size_t limit = kMaxHeaderBytes;
  static size_t HeaderFunction(char* bytes, size_t size, size_t count, void* budget) noexcept;
};

// A request that goes direct: no proxy, whatever http_proxy, https_proxy or
// ALL_PROXY in the environment name.
CURLcode SetDirect(CURL* handle);

// A URL as libcurl gets it: in the system code page.
std::string UrlForCurl(std::u16string_view url);

// Where the network layer's log lines go (the installer's log); none by
// default.
using LogSink = cf::LogSink;
void SetLogSink(LogSink sink);
void LogLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace net
