// What every libcurl user of the installer shares: process-wide set-up, the
// certificate authority trusted for HTTPS, header lists, the received-chunk
// list and the log sink of the network layer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace net {

// curl_global_init once per process; a new easy handle (null when none can
// be made) with the trust settings applied.
CURL* NewEasyHandle();

// Sets the options every handle carries: web protocols only, certificate
// verification on, and the test
// authority when one was named (SetTrustedAuthorityFile). Returns the libcurl
// code of the first option that failed.
CURLcode ApplyTrust(CURL* handle);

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

// Chunks as libcurl delivers them, joined once the request is over.
class ResponseChunkList {
 public:
  void Append(const char* bytes, size_t count);
  // The chunks in arrival order as one buffer; the list is empty afterwards.
  std::string Join();
  // A libcurl write function whose data is a ResponseChunkList.
  static size_t WriteFunction(char* bytes, size_t size, size_t count, void* list);

 private:
  std::vector<std::unique_ptr<std::string>> chunks_;
};

// A URL as libcurl gets it: in the system code page.
std::string UrlForCurl(std::u16string_view url);

// Where the network layer's log lines go (the installer's log); none by
// default.
using LogSink = void (*)(const std::string& line);
void SetLogSink(LogSink sink);
void LogLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace net
