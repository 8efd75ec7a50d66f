// File transfers over HTTP and HTTPS: the streamed transfer (one GET written
// straight into a file target) and KCurlDownloader, a resumable download made
// of short slices that each resume where the file ends. Both block the
// calling thread and report progress to an IDownloadCallback.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/curl_support.h"
#include "net/download_callback.h"
#include "platform/file.h"

namespace net {

// The timings of the transfers. The defaults are the shipped values; tests
// run the same logic with shorter ones.
struct TransferTimings {
  int slice_seconds = 10;          // total time of one resumable attempt
  int max_attempts = 605;          // resumable attempts before giving up
  int pause_ms = 500;              // after an attempt that did not time out
  int header_query_seconds = 120;  // the length query
  int connect_seconds = 10;        // connection set-up of the streamed transfer
  // How the pause between attempts is taken (tests count them).
  void (*sleep_ms)(int milliseconds) = nullptr;  // null: the thread sleeps
};
const TransferTimings& DefaultTimings();
// Replaces the process's timings (tests); returns the previous ones.
TransferTimings SetTimingsForTesting(const TransferTimings& timings);

// HRESULT-style results of the file target.
inline constexpr int kOk = 0;
inline constexpr int kFail = int(0x80004005);

// A file target of the streamed transfer.
class IVelmoWebFile {
 public:
  virtual int Open() = 0;
  virtual int Seek(int64_t offset) = 0;
  virtual int Write(const void* bytes, size_t count) = 0;
  virtual int Close() = 0;
  virtual int Progress(double fraction) = 0;

 protected:
  ~IVelmoWebFile() = default;
};

// A local file as the target of a transfer.
class CDownloadFile : public IVelmoWebFile {
 public:
  explicit CDownloadFile(std::u16string local_path, IDownloadCallback* callback = nullptr);
  virtual ~CDownloadFile();

  // Creates the missing folders of the path, then the file (created anew,
  // others may read it meanwhile).
  int Open() override;
  int Seek(int64_t offset) override;
  int Write(const void* bytes, size_t count) override;
  // Ends the file at the file pointer and closes it. Returns 0.
  int Close() override;
  // Forwards to the callback with the total length learned beforehand.
  int Progress(double fraction) override;

  void set_total_length(int64_t length) { total_length_ = length; }
  int64_t total_length() const { return total_length_; }
  const std::u16string& local_path() const { return local_path_; }

 private:
  std::u16string local_path_;
  IDownloadCallback* callback_;
  int64_t total_length_ = 0;
  platform::File file_;
};

// Creates every missing folder of a file path, from the first backslash at or
// after the fourth character on. False when one cannot be created.
bool CreatePathFolders(std::u16string_view path);

// One GET whose body goes into the target, following redirects (at most
// kMaxRedirects), through the configured proxy. Returns 0, 2 when no handle could be made, the
// first non-zero libcurl code, or the HTTP status when it is not 200. The target is closed in every
// case.
int TransferToFile(IVelmoWebFile* target, std::u16string_view url, int timeout_seconds);

// Statuses of KCurlDownloader::Download.
enum DownloadStatus : int {
  kDownloadOk = 0,
  kDownloadNoHandle = 255,      // no libcurl handle could be made
  kDownloadInvalid = 256,       // empty URL or path, or no handle
  kDownloadQueryFailed = 257,   // the length query failed or got no headers
  kDownloadCreateFailed = 258,  // a folder or the file cannot be created
  kDownloadGaveUp = 259,        // every attempt failed
  kDownloadNoLength = 260,      // the answer has no non-empty Content-Length
  kDownloadWriteFailed = 261,   // the destination file could not be written
};

// One resumable download.
struct KCurlDownloadContext {
  std::u16string url;
  std::u16string localPath;
  int64_t totalLength = 0;  // Content-Length of the length query
  int64_t currentSize = 0;  // bytes in the file; where the next attempt resumes
  platform::File file;
  CURL* curlExecuter = nullptr;
  IDownloadCallback* callback = nullptr;
  bool writeFailed = false;   // a write to the file failed: no further attempt
  HeaderBudget headerBudget;  // header bytes of the current attempt

  bool IsValid() const { return !url.empty() && !localPath.empty() && curlExecuter != nullptr; }
};

class KCurlDownloader {
 public:
  virtual ~KCurlDownloader() = default;

  // The whole download; resultCode receives the last libcurl code, or the
  // last HTTP status when that code was 0.
  int Download(std::u16string_view url, std::u16string_view localPath, int* resultCode,
               IDownloadCallback* callback);

  // Asks for the file's length with a header-only request (own handle, no
  // proxy, no redirects). Returns 0 (totalLength set), 256, 257 or 260.
  static int GetDownloadFileLength(KCurlDownloadContext& context, int* curlCode);
  // One attempt on the context's handle, resuming at currentSize. Returns the
  // libcurl code, or 2 for an invalid context or a URL that converts to
  // nothing.
  static int ExecuteDownload(KCurlDownloadContext& context, int* responseCode);
  static int DownloadControl(KCurlDownloadContext& context, int* resultCode);
};

// The raw header text of a header-only request, or the libcurl code.
int QueryResponseHeaders(std::u16string_view url, std::string* headers);
// The trimmed value of the first "Content-Length" line (any letter case), or
// empty text.
std::u16string FindContentLength(std::u16string_view headers);

}  // namespace net
