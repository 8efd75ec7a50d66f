#include "support/sim/proxies.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/sim/machine_builder.h"

extern char** environ;

namespace testsupport {

namespace {

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  ::close(s);
  return ok;
}

}  // namespace

int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

ProxyProcess::ProxyProcess() : folder_(sim::MakeTempFolder("zentrel-proxy")) {}

ProxyProcess::~ProxyProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  sim::RemoveHostTree(folder_);
}

void ProxyProcess::Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Its chatter goes to a file in its folder, not into the test output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = folder_ + "/output.txt";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    problem_ = "cannot start " + args[0] + " (Debian package " + args[0] + ")";
    port_ = 0;
    return;
  }
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      problem_ = args[0] + " stopped at start: " + text.str();
      port_ = 0;
      return;
    }
    if (Accepts(port_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  problem_ = args[0] + " did not accept on port " + std::to_string(port_) + " within 10 s";
  port_ = 0;
}

HttpProxy::HttpProxy(const std::string& user, const std::string& password) {
  outgoing_ = "127.0.0.3";
  port_ = FreeLoopbackPort();
  // No User/Group or PidFile: it runs as the test's user, in the foreground.
  // No ConnectPort lines: CONNECT may reach any port (the local server's).
  std::ofstream conf(folder_ + "/tinyproxy.conf");
  conf << "Port " << port_ << "\n"
       << "Listen 127.0.0.1\n"
       << "Bind " << outgoing_ << "\n"
       << "Allow 127.0.0.1\n"
       << "Timeout 600\n"
       << "MaxClients 100\n"
       << "LogFile \"" << folder_ << "/tinyproxy.log\"\n"
       << "LogLevel Connect\n";
  if (!user.empty()) conf << "BasicAuth " << user << " " << password << "\n";
  conf.close();
  Start({"tinyproxy", "-d", "-c", folder_ + "/tinyproxy.conf"});
}

std::string HttpProxy::Log() const {
  std::ifstream in(folder_ + "/tinyproxy.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

SocksProxy::SocksProxy(const std::string& user, const std::string& password) {
  outgoing_ = "127.0.0.4";
  port_ = FreeLoopbackPort();
  std::vector<std::string> args = {"microsocks",          "-i", "127.0.0.1", "-p",
                                   std::to_string(port_), "-b", outgoing_};
  if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
  Start(args);
}

}  // namespace testsupport
