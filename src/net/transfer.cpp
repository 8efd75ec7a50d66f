#include "net/transfer.h"

#include <chrono>

#include "base/text.h"
#include "net/curl_support.h"
#include "net/proxy.h"
#include "platform/codepage.h"
#include "platform/threads.h"

namespace net {
namespace {

platform::Mutex timings_mutex;
TransferTimings timings;

TransferTimings Timings() {
  std::lock_guard<platform::Mutex> lock(timings_mutex);
  return timings;
}

double Fraction(curl_off_t now, curl_off_t total) {
  return double(total) > 0.000001 ? double(now) / double(total) : 0.0;
}

// --- streamed transfer callbacks ---

// No exception may leave a callback: libcurl's frames are C. A callback that
// meets one fails the transfer (a write error, or an abort).

size_t TargetWrite(char* bytes, size_t size, size_t count, void* data) noexcept {
  size_t n = size * count;
  auto* target = static_cast<IVelmoWebFile*>(data);
  if (!target) return n;
  try {
    return target->Write(bytes, n) < 0 ? 0 : n;  // 0 makes libcurl stop with a write error
  } catch (...) {
    return 0;
  }
}

int TargetProgress(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t,
                   curl_off_t) noexcept {
  auto* target = static_cast<IVelmoWebFile*>(data);
  if (!target) return 0;
  try {
    return target->Progress(Fraction(dlnow, dltotal)) != 0 ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// --- resumable attempt callbacks ---

size_t ContextWrite(char* bytes, size_t size, size_t count, void* data) noexcept {
  size_t n = size * count;
  auto* context = static_cast<KCurlDownloadContext*>(data);
  if (!context) return n;
  // Only a successful answer's body belongs to the file: an error page is
  // dropped, so the next attempt still resumes at the file's true end.
  long status = 0;
  curl_easy_getinfo(context->curlExecuter, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return n;
  try {
    if (n && context->file.Write(bytes, n) != int64_t(n)) {
      context->writeFailed = true;
      return 0;  // libcurl stops the attempt with a write error
    }
  } catch (...) {
    context->writeFailed = true;
    return 0;
  }
  context->currentSize += int64_t(n);
  return n;
}

int ContextProgress(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t,
                    curl_off_t) noexcept {
  auto* context = static_cast<KCurlDownloadContext*>(data);
  if (!context || !context->callback) return 0;
  try {
    return context->callback->OnProgress(context->totalLength, Fraction(dlnow, dltotal), 0) != 0
               ? 1
               : 0;
  } catch (...) {
    return 1;
  }
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

int64_t ReadDecimal64(std::u16string_view text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    if (value > (INT64_MAX - 9) / 10) break;  // a length no file has
    value = value * 10 + (c - u'0');
  }
  return value;
}

bool OpenDestination(KCurlDownloadContext& context) {
  if (!CreatePathFolders(context.localPath)) return false;
  return context.file.Open(context.localPath, platform::File::Access::ReadWrite,
                           platform::File::Disposition::CreateAlways,
                           platform::File::kShareRead) == 0;
}

}  // namespace

const TransferTimings& DefaultTimings() {
  static const TransferTimings defaults;
  return defaults;
}

TransferTimings SetTimingsForTesting(const TransferTimings& next) {
  std::lock_guard<platform::Mutex> lock(timings_mutex);
  TransferTimings previous = timings;
  timings = next;
  return previous;
}

bool CreatePathFolders(std::u16string_view path) {
  for (size_t at = path.find(u'\\', 3); at != std::u16string_view::npos;
       at = path.find(u'\\', at + 1)) {
    std::u16string_view prefix = path.substr(0, at + 1);
    if (platform::GetAttributes(prefix) != platform::kInvalidAttributes) continue;
    if (!platform::MakeDirectory(prefix.substr(0, at))) return false;
  }
  return true;
}

// --- CDownloadFile ---

CDownloadFile::CDownloadFile(std::u16string local_path, IDownloadCallback* callback)
    : local_path_(std::move(local_path)), callback_(callback) {}

CDownloadFile::~CDownloadFile() = default;

int CDownloadFile::Open() {
  if (!CreatePathFolders(local_path_)) return kFail;
  file_.Close();
  return file_.Open(local_path_, platform::File::Access::ReadWrite,
                    platform::File::Disposition::CreateAlways, platform::File::kShareRead) == 0
             ? kOk
             : kFail;
}

int CDownloadFile::Seek(int64_t offset) { return file_.Seek(offset) ? kOk : kFail; }

int CDownloadFile::Write(const void* bytes, size_t count) {
  if (count == 0) return kOk;
  return file_.Write(bytes, count) == int64_t(count) ? kOk : kFail;
}

int CDownloadFile::Close() {
  if (file_.IsOpen()) {
    file_.TruncateHere();
    file_.Close();
  }
  return kOk;
}

int CDownloadFile::Progress(double fraction) {
  return callback_ ? callback_->OnProgress(total_length_, fraction, 0) : 0;
}

// --- streamed transfer ---

int TransferToFile(IVelmoWebFile* target, std::u16string_view url, int timeout_seconds) {
  CURL* handle = NewEasyHandle();
  if (!handle) {
    if (target) target->Close();
    return 2;
  }
  const TransferTimings t = Timings();
  HeaderList headers;
  HeaderBudget header_budget;
  std::string ansi_url = UrlForCurl(url);
  int result = CURLE_OK;
  if (ansi_url.empty()) {
    result = CURLE_URL_MALFORMAT;  // nothing to ask for
  } else if (!AppendDownloadHeaders(headers)) {
    result = CURLE_OUT_OF_MEMORY;
  } else {
    OptionChain options(handle);
    options.Set(CURLOPT_URL, ansi_url.c_str())
        .Set(CURLOPT_HTTPGET, 1L)
        .Set(CURLOPT_HTTPHEADER, headers.get())
        .Set(CURLOPT_TIMEOUT, long(timeout_seconds))
        .Set(CURLOPT_CONNECTTIMEOUT, long(t.connect_seconds))
        .Set(CURLOPT_NOSIGNAL, 1L)
        .Set(CURLOPT_WRITEFUNCTION, TargetWrite)
        .Set(CURLOPT_WRITEDATA, target)
        .Set(CURLOPT_NOPROGRESS, 0L)
        .Set(CURLOPT_XFERINFOFUNCTION, TargetProgress)
        .Set(CURLOPT_XFERINFODATA, target)
        .Set(CURLOPT_HEADERFUNCTION, HeaderBudget::HeaderFunction)
        .Set(CURLOPT_HEADERDATA, &header_budget)
        .Set(CURLOPT_FOLLOWLOCATION, 1L)
        .Set(CURLOPT_MAXREDIRS, kMaxRedirects)
        .Set(CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(ansi_url));
    result = options.ok() ? ApplyProxySettings(handle) : options.code();
    if (result == 0) {
      if (target) target->Open();
      result = curl_easy_perform(handle);
      if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) result = int(status);
      }
    }
  }
  if (target) target->Close();
  curl_easy_cleanup(handle);
  return result;
}

// --- length query ---

int QueryResponseHeaders(std::u16string_view url, std::string* headers) {
  headers->clear();
  CURL* handle = NewEasyHandle();
  if (!handle) return 2;
  const TransferTimings t = Timings();
  HeaderList list;
  // With the headers in the body output, the chunks are the header text.
  ResponseChunkList chunks(kMaxHeaderBytes);
  HeaderBudget header_budget;
  std::string ansi_url = UrlForCurl(url);
  CURLcode code = CURLE_OUT_OF_MEMORY;
  if (AppendDownloadHeaders(list)) {
    OptionChain options(handle);
    options.Set(CURLOPT_URL, ansi_url.c_str())
        .Set(CURLOPT_HTTPHEADER, list.get())
        .Set(CURLOPT_HEADER, 1L)
        .Set(CURLOPT_NOBODY, 1L)
        .Set(CURLOPT_TIMEOUT, long(t.header_query_seconds))
        .Set(CURLOPT_NOSIGNAL, 1L)
        .Set(CURLOPT_WRITEFUNCTION, ResponseChunkList::WriteFunction)
        .Set(CURLOPT_WRITEDATA, &chunks)
        .Set(CURLOPT_HEADERFUNCTION, HeaderBudget::HeaderFunction)
        .Set(CURLOPT_HEADERDATA, &header_budget)
        .Set(CURLOPT_PROXY, "");  // direct, whatever the environment names
    code = options.ok() ? curl_easy_perform(handle) : options.code();
    if (code == CURLE_OK) {
      long status = 0;
      // A status that cannot be read leaves the header text empty.
      if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        *headers = chunks.Join();
      }
    }
  }
  curl_easy_cleanup(handle);
  return code;
}

std::u16string FindContentLength(std::u16string_view headers) {
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = headers.size();
    std::u16string_view line = headers.substr(start, end - start);
    start = end + 2;
    size_t colon = line.find(u':');
    if (line.empty() || colon == std::u16string_view::npos) continue;
    std::u16string_view name = line.substr(0, colon);
    std::u16string_view value = line.substr(colon + 1);
    if (name.empty() || value.empty() || !cf::text::EqualsIgnoreCase(name, u"content-length")) {
      continue;
    }
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    return std::u16string(value);
  }
  return {};
}

int KCurlDownloader::GetDownloadFileLength(KCurlDownloadContext& context, int* curlCode) {
  if (!context.IsValid()) return kDownloadInvalid;
  std::string headers;
  int code = QueryResponseHeaders(context.url, &headers);
  if (code != 0 || headers.empty()) {
    if (curlCode) *curlCode = code;
    return kDownloadQueryFailed;
  }
  std::u16string length = FindContentLength(platform::FromAnsi(headers));
  if (length.empty()) return kDownloadNoLength;
  context.totalLength = ReadDecimal64(length);
  return 0;
}

// --- resumable download ---

int KCurlDownloader::ExecuteDownload(KCurlDownloadContext& context, int* responseCode) {
  if (!context.IsValid()) return 2;
  std::string ansi_url = UrlForCurl(context.url);
  if (ansi_url.empty()) return 2;
  const TransferTimings t = Timings();
  CURL* h = context.curlExecuter;
  OptionChain options(h);
  options.Set(CURLOPT_URL, ansi_url.c_str())
      .Set(CURLOPT_HEADER, 0L)
      .Set(CURLOPT_TIMEOUT, long(t.slice_seconds))
      .Set(CURLOPT_NOSIGNAL, 1L)
      .Set(CURLOPT_WRITEFUNCTION, ContextWrite)
      .Set(CURLOPT_WRITEDATA, &context)
      .Set(CURLOPT_NOPROGRESS, 0L)
      .Set(CURLOPT_XFERINFOFUNCTION, ContextProgress)
      .Set(CURLOPT_XFERINFODATA, &context)
      .Set(CURLOPT_RESUME_FROM_LARGE, curl_off_t(context.currentSize))
      .Set(CURLOPT_HEADERFUNCTION, HeaderBudget::HeaderFunction)
      .Set(CURLOPT_HEADERDATA, &context.headerBudget)
      .Set(CURLOPT_PROXY, "");  // direct, whatever the environment names
  context.headerBudget.used = 0;
  if (!options.ok()) return options.code();
  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    long status = 200;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    LogLine("ExecuteDownload ResponseCode = %d", int(status));
    if (responseCode) *responseCode = int(status);
  }
  return code;
}

int KCurlDownloader::DownloadControl(KCurlDownloadContext& context, int* resultCode) {
  LogLine("DownloadControl -- Start");
  if (!context.IsValid()) {
    LogLine("DownloadControl curlExecuter Invalid");
    return kDownloadInvalid;
  }
  int curl_code = 0;
  int status = GetDownloadFileLength(context, &curl_code);
  if (status != 0) {
    LogLine("DownloadControl GetDownloadFileLength Failure");
    return status;
  }
  if (platform::FileExists(context.localPath)) platform::RemoveFile(context.localPath);
  context.file.Close();
  if (!OpenDestination(context)) {
    LogLine("DownloadControl CreateFile Failure");
    return kDownloadCreateFailed;
  }
  const TransferTimings t = Timings();
  status = kDownloadGaveUp;
  int code = 0;
  int response = 0;
  int attempt = 1;
  do {
    code = ExecuteDownload(context, &response);
    LogLine("DownloadControl -- ExE CurlCode = %d, Count = %d, CurrentSize = %lld, ResCode = %d",
            code, attempt, static_cast<long long>(context.currentSize), response);
    if (code == 0 && (response == 206 || response == 200)) {
      status = kDownloadOk;
      break;
    }
    if (context.writeFailed) {
      // A full or failing disk: further attempts would only lose more data.
      status = kDownloadWriteFailed;
      break;
    }
    if (code != CURLE_OPERATION_TIMEDOUT) {
      if (t.sleep_ms) {
        t.sleep_ms(t.pause_ms);
      } else {
        platform::SleepMilliseconds(static_cast<uint32_t>(t.pause_ms));
      }
    }
    ++attempt;
  } while (attempt <= t.max_attempts);
  context.file.TruncateHere();
  context.file.Close();
  if (resultCode) *resultCode = code != 0 ? code : response;
  LogLine("DownloadControl -- End HRESULT = %d, Count = %d", status, attempt);
  return status;
}

int KCurlDownloader::Download(std::u16string_view url, std::u16string_view localPath,
                              int* resultCode, IDownloadCallback* callback) {
  KCurlDownloadContext context;
  context.url = std::u16string(url);
  context.localPath = std::u16string(localPath);
  context.callback = callback;
  context.curlExecuter = NewEasyHandle();
  if (!context.curlExecuter) return kDownloadNoHandle;
  int status = DownloadControl(context, resultCode);
  curl_easy_cleanup(context.curlExecuter);
  context.curlExecuter = nullptr;
  context.file.Close();
  return status;
}

}  // namespace net
