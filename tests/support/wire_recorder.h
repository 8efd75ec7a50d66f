// A loopback listener set between a client and the local server's HTTP
// listener. Every byte is passed on both ways unchanged, and the request
// heads the client sends are recorded as they arrive on the wire: the
// request line and the header lines, in their order. (The server's own log
// and /echo cannot show that order: the HTTP library hands them the headers
// sorted by name.)
//
// Requests with a body must give its length in Content-Length (no chunked
// request bodies). Works on Linux and on Windows (Winsock, under Wine).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class WireRecorder {
 public:
  // upstream_base: "http://127.0.0.1:<port>" (LocalServices::http_url("")).
  explicit WireRecorder(const std::string& upstream_base);
  ~WireRecorder();
  WireRecorder(const WireRecorder&) = delete;
  WireRecorder& operator=(const WireRecorder&) = delete;

  // Empty when the listener could not be set up (then problem() says why).
  bool ok() const;
  const std::string& problem() const;

  // "http://127.0.0.1:<own port>" + path_and_query.
  std::string url(const std::string& path_and_query) const;
  std::u16string url16(const std::string& path_and_query) const;
  // "127.0.0.1:<own port>", as the Host line names it.
  std::string host() const;

  // The request heads received so far, in arrival order; each is its lines
  // without CRLF, the request line first, the blank line left out.
  std::vector<std::vector<std::string>> Heads() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
