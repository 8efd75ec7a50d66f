// Real proxies for the proxy tests (Linux): tinyproxy as an HTTP proxy and
// microsocks as a SOCKS5 proxy, each on a free loopback port with its own
// configuration in a temporary folder (never the system's instance).
//
// Each proxy opens its outgoing connections from its own loopback address,
// so the local server's request log (remote_addr) shows which requests came
// through it: outgoing_address(). tinyproxy also adds a Via header to plain
// HTTP requests and logs every request it forwarded (Log()).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class ProxyProcess {
 public:
  ProxyProcess(const ProxyProcess&) = delete;
  ProxyProcess& operator=(const ProxyProcess&) = delete;
  ~ProxyProcess();

  bool running() const { return pid_ > 0 && port_ > 0; }
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The address the proxy connects to servers from.
  const std::string& outgoing_address() const { return outgoing_; }

 protected:
  ProxyProcess();
  void Start(const std::vector<std::string>& argv);
  std::string folder_, outgoing_, problem_;
  int port_ = 0;
  int pid_ = -1;
};

// tinyproxy; with a user name, clients must authenticate (Basic).
class HttpProxy : public ProxyProcess {
 public:
  explicit HttpProxy(const std::string& user = "", const std::string& password = "");
  // "http://127.0.0.1:<port>".
  std::string url() const { return "http://" + address(); }
  // What tinyproxy logged so far (one "Request ..." line per forwarded request).
  std::string Log() const;
};

// microsocks (SOCKS5); with a user name, clients must authenticate.
class SocksProxy : public ProxyProcess {
 public:
  explicit SocksProxy(const std::string& user = "", const std::string& password = "");
  // "socks5://127.0.0.1:<port>".
  std::string url() const { return "socks5://" + address(); }
};

// A loopback TCP port that was free a moment ago (bound to port 0, released).
int FreeLoopbackPort();

}  // namespace testsupport
