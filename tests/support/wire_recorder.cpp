#include "support/wire_recorder.h"

#if defined(_WIN32)
#include <winsock2.h>

#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/text.h"

namespace testsupport {

namespace {

#if defined(_WIN32)
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { ::closesocket(s); }
bool StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
#else
using Socket = int;
const Socket kNoSocket = -1;
void CloseSocket(Socket s) { ::close(s); }
bool StartSockets() { return true; }
#endif

// Which of the two sockets can be read within `ms` milliseconds.
void WaitReadable(Socket a, Socket b, int ms, bool* a_ready, bool* b_ready) {
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  FD_SET(a, &set);
  FD_SET(b, &set);
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  *a_ready = *b_ready = false;
  if (::select(0, &set, nullptr, nullptr, &tv) <= 0) return;
  *a_ready = FD_ISSET(a, &set) != 0;
  *b_ready = FD_ISSET(b, &set) != 0;
#else
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  *a_ready = *b_ready = false;
  if (::poll(fds, 2, ms) <= 0) return;
  *a_ready = fds[0].revents != 0;
  *b_ready = fds[1].revents != 0;
#endif
}

bool SendAll(Socket s, const char* bytes, size_t n) {
  while (n > 0) {
    const int sent = ::send(s, bytes, static_cast<int>(n), 0);
    if (sent <= 0) return false;
    bytes += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Splits the client's byte stream into request heads, skipping bodies by
// their Content-Length.
class HeadParser {
 public:
  // Feeds bytes; returns the heads completed by them.
  std::vector<std::vector<std::string>> Feed(const char* bytes, size_t n) {
    std::vector<std::vector<std::string>> heads;
    pending_.append(bytes, n);
    for (;;) {
      if (body_left_ > 0) {
        const size_t skip = std::min<size_t>(body_left_, pending_.size());
        pending_.erase(0, skip);
        body_left_ -= skip;
        if (body_left_ > 0) break;
      }
      const size_t end = pending_.find("\r\n\r\n");
      if (end == std::string::npos) break;
      std::vector<std::string> lines;
      size_t start = 0;
      while (start < end) {
        size_t eol = pending_.find("\r\n", start);
        if (eol > end) eol = end;
        lines.push_back(pending_.substr(start, eol - start));
        start = eol + 2;
      }
      for (const auto& line : lines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "content-length")
          body_left_ = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
      }
      pending_.erase(0, end + 4);
      heads.push_back(std::move(lines));
    }
    return heads;
  }

 private:
  std::string pending_;
  unsigned long long body_left_ = 0;
};

}  // namespace

struct WireRecorder::State {
  std::string problem;
  Socket listener = kNoSocket;
  unsigned short port = 0;
  unsigned short upstream_port = 0;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  std::mutex mutex;  // guards heads and connections
  std::vector<std::vector<std::string>> heads;
  std::vector<std::thread> connections;

  void Accept() {
    while (!stop) {
      bool ready = false, unused = false;
      WaitReadable(listener, listener, 100, &ready, &unused);
      if (!ready) continue;
      const Socket client = ::accept(listener, nullptr, nullptr);
      if (client == kNoSocket) continue;
      std::lock_guard<std::mutex> lock(mutex);
      connections.emplace_back([this, client] { Relay(client); });
    }
  }

  void Relay(Socket client) {
    const Socket upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(upstream_port);
    if (upstream == kNoSocket ||
        ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (upstream != kNoSocket) CloseSocket(upstream);
      CloseSocket(client);
      return;
    }
    HeadParser parser;
    char buffer[16384];
    while (!stop) {
      bool from_client = false, from_upstream = false;
      WaitReadable(client, upstream, 100, &from_client, &from_upstream);
      if (from_client) {
        const int n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        // Recorded before it goes on: the answer cannot come before it.
        auto completed = parser.Feed(buffer, static_cast<size_t>(n));
        if (!completed.empty()) {
          std::lock_guard<std::mutex> lock(mutex);
          for (auto& head : completed) heads.push_back(std::move(head));
        }
        if (!SendAll(upstream, buffer, static_cast<size_t>(n))) break;
      }
      if (from_upstream) {
        const int n = ::recv(upstream, buffer, sizeof buffer, 0);
        if (n <= 0 || !SendAll(client, buffer, static_cast<size_t>(n))) break;
      }
    }
    CloseSocket(upstream);
    CloseSocket(client);
  }
};

WireRecorder::WireRecorder(const std::string& upstream_base) : state_(std::make_unique<State>()) {
  State& s = *state_;
  const size_t colon = upstream_base.rfind(':');
  const int upstream_port =
      colon == std::string::npos ? 0 : std::atoi(upstream_base.c_str() + colon + 1);
  if (upstream_base.rfind("http://127.0.0.1:", 0) != 0 || upstream_port <= 0 ||
      upstream_port > 65535) {
    s.problem = "upstream is not http://127.0.0.1:<port>: " + upstream_base;
    return;
  }
  s.upstream_port = static_cast<unsigned short>(upstream_port);
  if (!StartSockets()) {
    s.problem = "sockets cannot be used";
    return;
  }
  s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (s.listener == kNoSocket ||
      ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 ||
      ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    s.problem = "cannot listen on loopback";
    if (s.listener != kNoSocket) CloseSocket(s.listener);
    s.listener = kNoSocket;
    return;
  }
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([&s] { s.Accept(); });
}

WireRecorder::~WireRecorder() {
  State& s = *state_;
  s.stop = true;
  if (s.acceptor.joinable()) s.acceptor.join();
  // The acceptor is gone: the list no longer grows.
  for (auto& connection : s.connections) connection.join();
  if (s.listener != kNoSocket) CloseSocket(s.listener);
}

bool WireRecorder::ok() const { return state_->listener != kNoSocket; }
const std::string& WireRecorder::problem() const { return state_->problem; }

std::string WireRecorder::host() const { return "127.0.0.1:" + std::to_string(state_->port); }

std::string WireRecorder::url(const std::string& path_and_query) const {
  return "http://" + host() + path_and_query;
}

std::u16string WireRecorder::url16(const std::string& path_and_query) const {
  return cf::text::FromUtf8(url(path_and_query));
}

std::vector<std::vector<std::string>> WireRecorder::Heads() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->heads;
}

}  // namespace testsupport
