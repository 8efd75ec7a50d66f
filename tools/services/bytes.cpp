// /files/<path> and /blob/<size>: byte bodies with single byte ranges and the
// per-request behaviours a download client must cope with (query options):
//   rate=<bytes per second>  throttles this response's body
//   norange=1                ignores Range: always 200 with the whole body
//   nolength=1               no Content-Length (HEAD: none; GET: chunked)
//   stall=<ms>               headers and the first 1 KB, then a pause
// A Range with several parts is ignored (200 with the whole body).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "blob.h"
#include "routes.h"

namespace services {
namespace {

using Clock = std::chrono::steady_clock;
using ReadFn = std::function<bool(uint64_t offset, uint8_t* out, size_t n)>;

constexpr size_t kChunk = 256 * 1024;
constexpr size_t kStallPrefix = 1024;

// ---- Range -----------------------------------------------------------------

enum class RangeAnswer { kWhole, kPart, kUnsatisfiable };

bool ParsePos(std::string s, uint64_t* v) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return ParseU64(s, v);
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes.
// Anything else that the library let through (several ranges, odd syntax)
// is ignored as allowed: the whole body.
RangeAnswer ChooseRange(const std::string& header, uint64_t size, uint64_t* first, uint64_t* last) {
  if (header.size() < 6 || strncasecmp(header.c_str(), "bytes=", 6) != 0)
    return RangeAnswer::kWhole;
  const std::string spec = header.substr(6);
  if (spec.find(',') != std::string::npos) return RangeAnswer::kWhole;
  const size_t dash = spec.find('-');
  if (dash == std::string::npos) return RangeAnswer::kWhole;
  const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  uint64_t x = 0, y = 0;
  const bool has_a = ParsePos(a, &x), has_b = ParsePos(b, &y);
  if (!has_a && a.find_first_not_of(" \t") != std::string::npos) return RangeAnswer::kWhole;
  if (!has_b && b.find_first_not_of(" \t") != std::string::npos) return RangeAnswer::kWhole;
  if (has_a) {
    if (has_b && y < x) return RangeAnswer::kWhole;
    if (x >= size) return RangeAnswer::kUnsatisfiable;
    *first = x;
    *last = has_b ? std::min(y, size - 1) : size - 1;
    return RangeAnswer::kPart;
  }
  if (!has_b) return RangeAnswer::kWhole;
  if (y == 0 || size == 0) return RangeAnswer::kUnsatisfiable;  // the last 0 bytes
  *first = y >= size ? 0 : size - y;
  *last = size - 1;
  return RangeAnswer::kPart;
}

// ---- The connection under a request -----------------------------------------

// The socket that carries this request, found by its addresses among the
// process's descriptors: the library does not hand it to handlers, and a
// stalled response must notice a client that hung up.
int FindConnection(const httplib::Request& req) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0') continue;
    sockaddr_storage peer{}, local{};
    socklen_t pl = sizeof(peer), ll = sizeof(local);
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0)
      continue;
    char phost[NI_MAXHOST], pport[NI_MAXSERV], lport[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), pl, phost, sizeof(phost), pport,
                      sizeof(pport), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      continue;
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&local), ll, nullptr, 0, lport, sizeof(lport),
                      NI_NUMERICSERV) != 0)
      continue;
    if (req.remote_addr == phost && std::to_string(req.remote_port) == pport &&
        std::to_string(req.local_port) == lport) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool PeerGone(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Sleeps until `until`, in short steps, unless the client hangs up first.
bool SleepWhileConnected(int fd, Clock::time_point until) {
  while (Clock::now() < until) {
    if (PeerGone(fd)) return false;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
  }
  return !PeerGone(fd);
}

// ---- The body pump ------------------------------------------------------------

struct Pump {
  ReadFn read;
  uint64_t start = 0;   // first byte of the source that is sent
  uint64_t length = 0;  // bytes to send
  uint64_t rate = 0;    // bytes per second, 0 = as fast as possible
  uint64_t stall_ms = 0;
  bool stalled = false;
  int fd = -1;
  bool started = false;
  Clock::time_point t0;
  std::vector<uint8_t> buffer;

  // Sends the next piece from `sent` on; false when the client is gone or
  // the source failed.
  bool Next(uint64_t sent, httplib::DataSink& sink) {
    if (!started) {
      started = true;
      t0 = Clock::now();
    }
    size_t n = kChunk;
    if (rate > 0) n = static_cast<size_t>(std::clamp<uint64_t>(rate / 10, 1024, 16 * 1024));
    if (stall_ms > 0 && !stalled) {
      if (sent >= kStallPrefix || sent >= length) {
        stalled = true;
        if (!SleepWhileConnected(fd, Clock::now() + std::chrono::milliseconds(stall_ms)))
          return false;
        t0 = Clock::now() - std::chrono::microseconds(rate ? sent * 1000000 / rate : 0);
      } else {
        n = std::min<size_t>(n, kStallPrefix - sent);
      }
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, length - sent));
    if (rate > 0) {
      // Keep to the rate on average since the first byte.
      const auto due = t0 + std::chrono::microseconds(sent * 1000000 / rate);
      if (due > Clock::now() && !SleepWhileConnected(fd, due)) return false;
    }
    if (buffer.size() < n) buffer.resize(n);
    if (!read(start + sent, buffer.data(), n)) return false;
    return sink.write(reinterpret_cast<const char*>(buffer.data()), n);
  }
};

void ServeBytes(const httplib::Request& req, httplib::Response& res, uint64_t size, ReadFn read) {
  uint64_t rate = 0, stall = 0, norange = 0, nolength = 0;
  if (!QueryNumber(req, "rate", 0, &rate) || !QueryNumber(req, "stall", 0, &stall) ||
      !QueryNumber(req, "norange", 0, &norange) || !QueryNumber(req, "nolength", 0, &nolength)) {
    res.status = 400;
    SetBody(res, "bad query option\n", "text/plain");
    return;
  }
  // The library would answer ranges itself from what it parsed: this
  // handler decides, so the parsed ranges are dropped.
  const_cast<httplib::Request&>(req).ranges.clear();

  auto pump = std::make_shared<Pump>();
  pump->read = std::move(read);
  pump->rate = rate;
  pump->stall_ms = stall;
  pump->length = size;
  res.status = 200;
  res.set_header("Accept-Ranges", norange ? "none" : "bytes");
  const std::string range = req.get_header_value("Range");
  if (!norange && !range.empty()) {
    uint64_t first = 0, last = 0;
    switch (ChooseRange(range, size, &first, &last)) {
      case RangeAnswer::kWhole:
        break;
      case RangeAnswer::kUnsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        SetBody(res, "", "text/plain");
        return;
      case RangeAnswer::kPart:
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(last) + "/" + std::to_string(size));
        pump->start = first;
        pump->length = last - first + 1;
        break;
    }
  }
  if (req.method != "HEAD" && (stall > 0 || rate > 0)) pump->fd = FindConnection(req);

  const std::string type = "application/octet-stream";
  if (nolength) {
    // HEAD: no length at all; GET: the body in chunks, its end marked by the
    // last chunk.
    res.set_chunked_content_provider(type, [pump](size_t offset, httplib::DataSink& sink) {
      if (offset >= pump->length) {
        sink.done();
        return true;
      }
      return pump->Next(offset, sink);
    });
    return;
  }
  if (pump->length == 0) {
    SetBody(res, "", type);
    return;
  }
  res.set_content_provider(
      static_cast<size_t>(pump->length), type,
      [pump](size_t offset, size_t, httplib::DataSink& sink) { return pump->Next(offset, sink); });
}

// ---- Routes --------------------------------------------------------------------

// A path below the root, or empty when it could leave it (parent steps,
// absolute paths, backslashes, empty or "." steps, NULs).
std::string SafeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return {};
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t slash = std::min(path.find('/', pos), path.size());
    const std::string step = path.substr(pos, slash - pos);
    if (step.empty() || step == "." || step == "..") return {};
    pos = slash + 1;
  }
  return path;
}

void ServeFile(const Listener& listener, const httplib::Request& req, httplib::Response& res) {
  namespace fs = std::filesystem;
  if (listener.root.empty()) {
    res.status = 404;
    return;
  }
  const std::string relative = SafeRelative(req.matches[1].str());
  if (relative.empty()) {
    res.status = 403;
    SetBody(res, "refused path\n", "text/plain");
    return;
  }
  // A link inside the root must not lead out of it either.
  std::error_code ec;
  const fs::path root = fs::canonical(listener.root, ec);
  const fs::path target = fs::canonical(fs::path(listener.root) / relative, ec);
  if (ec) {
    res.status = 404;
    return;
  }
  const auto rel = target.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") {
    res.status = 403;
    SetBody(res, "refused path\n", "text/plain");
    return;
  }
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    res.status = 404;
    return;
  }
  auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  ServeBytes(req, res, static_cast<uint64_t>(st.st_size),
             [file](uint64_t offset, uint8_t* out, size_t n) {
               while (n > 0) {
                 const ssize_t got = ::pread(*file, out, n, static_cast<off_t>(offset));
                 if (got <= 0) return false;  // the file shrank or failed under us
                 out += got;
                 n -= static_cast<size_t>(got);
                 offset += static_cast<uint64_t>(got);
               }
               return true;
             });
}

}  // namespace

void AddByteRoutes(httplib::Server& server, const Listener& listener) {
  server.Get(R"(/files/(.*))", [listener](const httplib::Request& req, httplib::Response& res) {
    ServeFile(listener, req, res);
  });
  server.Get(R"(/blob/([0-9]+))", [](const httplib::Request& req, httplib::Response& res) {
    uint64_t size = 0;
    if (!ParseU64(req.matches[1].str(), &size)) {
      res.status = 400;
      SetBody(res, "bad size\n", "text/plain");
      return;
    }
    ServeBytes(req, res, size, [](uint64_t offset, uint8_t* out, size_t n) {
      BlobFill(offset, out, n);
      return true;
    });
  });
}

}  // namespace services
