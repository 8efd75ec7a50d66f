// What a download tells its caller as it goes: the one interface the engine
// and the windows need from the transfers, without the transfer library's
// headers.
#pragma once

#include <cstdint>

namespace net {

// Progress receiver; the caller owns it, the engine only borrows it.
class IDownloadCallback {
 public:
  // totalLength: the file's size as far as known (0 before that); fraction:
  // share of the current request's body received, 0.0 to 1.0; reserved: 0.
  // A non-zero return aborts the current request.
  virtual int OnProgress(int64_t totalLength, double fraction, int reserved) = 0;
  // Number of files and the 1-based index of the current one in a multi-file
  // download (for the window's bar; the engine never calls them).
  virtual void SetPartCount(int count) = 0;
  virtual void SetPartIndex(int index) = 0;

 protected:
  ~IDownloadCallback() = default;
};

}  // namespace net
