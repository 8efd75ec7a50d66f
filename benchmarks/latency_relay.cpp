// A TCP relay that puts a network's distance between the installer and the
// local services, for benchmarks/run-latency. Each connection to one of its
// ports is relayed to the matching target port on loopback:
//  - a connection costs one round trip before its first byte goes out (the
//    handshake the client would wait for), every byte takes half a round trip
//    each way (so an answer arrives one round trip after its request);
//  - bytes towards the client leave at most at the given rate (the user's
//    line), shared by every connection.
// It counts the connections and the bytes each way and writes them to
// --counts on SIGTERM or SIGINT (and after every connection ends).
//
//   zentrel_bench_relay --rtt-ms N --rate BYTES_PER_S --port-file F --counts F
//                       TARGET_PORT [TARGET_PORT...]
// The port file gets one line "<target port>=<relay port>" per target once
// every relay port accepts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds g_half_rtt{0};
double g_rate = 0;  // bytes per second towards the clients; 0: unlimited
std::string g_counts_path;

std::atomic<long> g_connections{0}, g_up_bytes{0}, g_down_bytes{0};
std::mutex g_counts_mutex;

void WriteCounts() {
  std::lock_guard lock(g_counts_mutex);
  if (g_counts_path.empty()) return;
  std::ofstream out(g_counts_path + ".new", std::ios::trunc);
  out << "connections=" << g_connections << "\nup_bytes=" << g_up_bytes
      << "\ndown_bytes=" << g_down_bytes << "\n";
  out.close();
  std::rename((g_counts_path + ".new").c_str(), g_counts_path.c_str());
}

// The shared downstream line: a byte may leave no earlier than the line's
// clock says, which moves on by 1/rate for every byte sent.
class Line {
 public:
  Clock::time_point Reserve(size_t bytes) {
    if (g_rate <= 0) return Clock::now();
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (free_at_ < now) free_at_ = now;
    const Clock::time_point start = free_at_;
    free_at_ += std::chrono::microseconds(static_cast<int64_t>(bytes * 1e6 / g_rate));
    return start;
  }

 private:
  std::mutex mutex_;
  Clock::time_point free_at_{};
};
Line g_line;

struct Chunk {
  Clock::time_point due;
  std::string bytes;
};

// One direction of a connection: a reader stamps what arrives with the time
// it may leave, a writer sends it then, in order.
class Direction {
 public:
  Direction(int from, int to, Clock::time_point not_before, bool down)
      : from_(from), to_(to), not_before_(not_before), down_(down) {}

  void Run() {
    std::thread writer([this] { Write(); });
    char buffer[16384];
    for (;;) {
      // Down the line, pieces no longer than a few milliseconds of it, so
      // that the rate limit spreads them evenly.
      size_t want = sizeof buffer;
      if (down_ && g_rate > 0) want = std::clamp<size_t>(size_t(g_rate / 200), 512, sizeof buffer);
      const ssize_t n = ::recv(from_, buffer, want, 0);
      if (n <= 0) break;
      const Clock::time_point arrived = Clock::now();
      Clock::time_point due = std::max(arrived, not_before_) + g_half_rtt;
      (down_ ? g_down_bytes : g_up_bytes) += n;
      std::lock_guard lock(mutex_);
      queue_.push_back({due, std::string(buffer, size_t(n))});
      changed_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    writer.join();
    ::shutdown(to_, SHUT_WR);
  }

 private:
  void Write() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) return;
        chunk = std::move(queue_.front());
        queue_.pop_front();
      }
      if (down_) chunk.due = std::max(chunk.due, g_line.Reserve(chunk.bytes.size()));
      std::this_thread::sleep_until(chunk.due);
      size_t sent = 0;
      while (sent < chunk.bytes.size()) {
        const ssize_t n =
            ::send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
      }
    }
  }

  int from_, to_;
  Clock::time_point not_before_;
  bool down_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  bool ended_ = false;
};

int Connect(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (s >= 0) ::close(s);
    return -1;
  }
  return s;
}

void Relay(int client, int target_port) {
  const Clock::time_point accepted = Clock::now();
  ++g_connections;
  const int server = Connect(target_port);
  if (server >= 0) {
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The client's first byte leaves after the handshake's round trip.
    Direction up(client, server, accepted + 2 * g_half_rtt, false);
    Direction down(server, client, accepted, true);
    std::thread t([&] { up.Run(); });
    down.Run();
    t.join();
    ::close(server);
  }
  ::close(client);
  WriteCounts();
}

int Listen(int* port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    return -1;
  *port = ntohs(a.sin_port);
  return s;
}

void OnSignal(int) {
  WriteCounts();
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_file;
  std::vector<int> targets;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--rtt-ms")
      g_half_rtt = std::chrono::microseconds(std::atoll(next().c_str()) * 500);
    else if (a == "--rate")
      g_rate = std::atof(next().c_str());
    else if (a == "--port-file")
      port_file = next();
    else if (a == "--counts")
      g_counts_path = next();
    else
      targets.push_back(std::atoi(a.c_str()));
  }
  if (targets.empty() || port_file.empty()) {
    std::fprintf(stderr,
                 "usage: zentrel_bench_relay --rtt-ms N --rate B/s --port-file F "
                 "[--counts F] TARGET_PORT...\n");
    return 2;
  }
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGINT, OnSignal);
  std::vector<pollfd> listeners;
  std::string ports;
  for (int target : targets) {
    int port = 0;
    const int s = Listen(&port);
    if (s < 0) {
      std::perror("listen");
      return 1;
    }
    listeners.push_back({s, POLLIN, 0});
    ports += std::to_string(target) + "=" + std::to_string(port) + "\n";
  }
  WriteCounts();
  std::ofstream(port_file + ".new") << ports;
  std::rename((port_file + ".new").c_str(), port_file.c_str());
  for (;;) {
    if (::poll(listeners.data(), listeners.size(), -1) < 0) continue;
    for (size_t i = 0; i < listeners.size(); ++i) {
      if (!(listeners[i].revents & POLLIN)) continue;
      const int client = ::accept(listeners[i].fd, nullptr, nullptr);
      if (client >= 0) std::thread(Relay, client, targets[i]).detach();
    }
  }
}
