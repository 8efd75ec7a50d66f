// zentrel-services: the local HTTP/HTTPS server that the network and telemetry
// tests talk to (Linux only). Every behaviour is chosen per request by its
// path and query, so one instance serves a whole test run.
//
//   zentrel-services [--root DIR] [--files-root DIR]... [--port N] [--tls-port N]
//                    [--untrusted-port N]
//                    [--cert PEM --key PEM] [--bind ADDR] [--port-file PATH] [--log PATH]
//                    [--collector-store PATH] [--collector-answer ok|bad-frame|result0|empty]
//                    [--config-root DIR]... [--config-key PEM] [--config-other-key PEM]
//                    [--store-root DIR]... [--files-rate BYTES_PER_SECOND]
//
// /files/<path> serves <path> from --root, else from each --files-root in
// turn (folders made by the build, such as the sample channel's packages),
// at --files-rate bytes per second when the request's query names no rate=.
// Port 0 takes any free port; --tls-port and --untrusted-port are off unless
// given. The HTTPS listener presents --cert (default: the test authority's
// server certificate), the untrusted one a self-signed certificate for the
// same names. The port file is written (atomically) once every listener
// accepts connections: "http=<port>\nhttps=<port>\nuntrusted=<port>\n".
// --log appends one JSON line per request before its answer goes out.
// The telemetry collector (collector.h) keeps records in --collector-store
// (SQLite; in memory without it) and answers as --collector-answer says.
// Channel configuration documents (seminstall.cpp) come from each
// --config-root in turn, then from --root, signed with --config-key (default:
// the test key tests/keys/config-test.pem; --config-other-key, default
// tests/keys/config-other.pem, signs the other-key fault mode).
// The software-SEM, app-store and soft-detail stand-ins (store.cpp) answer
// from each --store-root in turn, then from --root; a store root's "files"
// folder is served under /files as well.
// The installer's update description (update.cpp) comes from the
// configuration roots, templated but not signed.
// Stops on SIGTERM or SIGINT, and when the process that started it dies.
#include <json/json.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "collector.h"
#include "routes.h"

namespace {

using services::Listener;

// Route groups, in the order they are registered on every listener.
const std::vector<void (*)(httplib::Server&, const Listener&)> kRouteGroups = {
    services::AddByteRoutes,   services::AddBasicRoutes,      services::AddCollectorRoutes,
    services::AddCityRoutes,   services::AddSeminstallRoutes, services::AddStoreRoutes,
    services::AddUpdateRoutes,
};

struct Options {
  std::string root, bind = "127.0.0.1", port_file, log, collector_store, collector_answer;
  std::string cert = std::string(ZENTREL_SOURCE_DIR) + "/tests/ca/server.pem";
  std::string key = std::string(ZENTREL_SOURCE_DIR) + "/tests/ca/server.key";
  std::string untrusted_cert = std::string(ZENTREL_SOURCE_DIR) + "/tests/ca/untrusted.pem";
  std::string untrusted_key = std::string(ZENTREL_SOURCE_DIR) + "/tests/ca/untrusted.key";
  std::vector<std::string> config_roots, files_roots, store_roots;
  std::string config_key = std::string(ZENTREL_SOURCE_DIR) + "/tests/keys/config-test.pem";
  std::string config_other_key = std::string(ZENTREL_SOURCE_DIR) + "/tests/keys/config-other.pem";
  int port = 0, tls_port = -1, untrusted_port = -1;
  uint64_t files_rate = 0;
};

int Usage(const char* why) {
  std::cerr << "zentrel-services: " << why
            << "\nusage: zentrel-services [--root DIR] [--files-root DIR]... [--port N] "
               "[--tls-port N] [--untrusted-port N]"
               " [--cert PEM --key PEM] [--bind ADDR] [--port-file PATH] [--log PATH]"
               " [--collector-store PATH] [--collector-answer ok|bad-frame|result0|empty]"
               " [--config-root DIR]... [--config-key PEM] [--config-other-key PEM]"
               " [--store-root DIR]... [--files-rate BYTES_PER_SECOND]\n";
  return 2;
}

bool ParsePort(const char* text, int* port) {
  uint64_t v = 0;
  if (!services::ParseU64(text, &v) || v > 65535) return false;
  *port = static_cast<int>(v);
  return true;
}

class RequestLog {
 public:
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "ae");
    return file_ != nullptr;
  }
  ~RequestLog() {
    if (file_) std::fclose(file_);
  }
  void Write(const std::string& scheme, const httplib::Request& req, const httplib::Response& res) {
    if (!file_) return;
    Json::Value v;
    v["scheme"] = scheme;
    v["method"] = req.method;
    v["path"] = req.path;
    v["target"] = req.target;
    v["query"] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : services::Query(req)) v["query"][name] = value;
    v["headers"] = Json::Value(Json::arrayValue);
    for (const auto& [name, value] : services::SentHeaders(req)) {
      Json::Value pair(Json::arrayValue);
      pair.append(name);
      pair.append(value);
      v["headers"].append(pair);
    }
    v["body_length"] = static_cast<Json::UInt64>(req.body.size());
    v["range"] = req.get_header_value("Range");
    v["status"] = res.status;
    v["remote_addr"] = req.remote_addr;
    v["remote_port"] = req.remote_port;
    // A route's verdict on what it received (the city services).
    if (res.has_header("X-Services-Check")) v["check"] = res.get_header_value("X-Services-Check");
    // The text of small JSON and form posts, so tests can read what was sent.
    const std::string type = req.get_header_value("Content-Type");
    if (req.body.size() <= 8192 && (type.find("json") != std::string::npos ||
                                    type.find("form-urlencoded") != std::string::npos))
      v["body_text"] = req.body;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    const std::string line = Json::writeString(w, v) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

void Configure(httplib::Server& server, const Listener& listener, RequestLog& log) {
  // Clients keep connections open between requests and tests run many:
  // enough workers, and no small cap on requests per connection.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_max_count(100000);
  server.set_write_timeout(60, 0);
  server.set_read_timeout(60, 0);
  for (auto add : kRouteGroups) add(server, listener);
  const std::string scheme = listener.scheme;
  server.set_post_routing_handler(
      [&log, scheme](const httplib::Request& req, httplib::Response& res) {
        log.Write(scheme, req, res);
      });
}

bool WritePortFile(const std::string& path, int http, int https, int untrusted) {
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "http=" << http << "\n";
    if (https >= 0) out << "https=" << https << "\n";
    if (untrusted >= 0) out << "untrusted=" << untrusted << "\n";
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Gone with the test process that started it, even when that one crashed.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) return 0;

  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
    const char* v = argv[++i];
    if (a == "--root")
      o.root = v;
    else if (a == "--bind")
      o.bind = v;
    else if (a == "--port-file")
      o.port_file = v;
    else if (a == "--log")
      o.log = v;
    else if (a == "--collector-store")
      o.collector_store = v;
    else if (a == "--collector-answer")
      o.collector_answer = v;
    else if (a == "--files-root")
      o.files_roots.push_back(v);
    else if (a == "--config-root")
      o.config_roots.push_back(v);
    else if (a == "--store-root")
      o.store_roots.push_back(v);
    else if (a == "--config-key")
      o.config_key = v;
    else if (a == "--config-other-key")
      o.config_other_key = v;
    else if (a == "--cert")
      o.cert = v;
    else if (a == "--key")
      o.key = v;
    else if (a == "--files-rate" && services::ParseU64(v, &o.files_rate))
      continue;
    else if (a == "--port" && ParsePort(v, &o.port))
      continue;
    else if (a == "--tls-port" && ParsePort(v, &o.tls_port))
      continue;
    else if (a == "--untrusted-port" && ParsePort(v, &o.untrusted_port))
      continue;
    else
      return Usage(("bad option " + a).c_str());
  }

  // Signals are taken by one thread; the workers never see them, and a
  // client that hangs up does not kill the server.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  RequestLog log;
  if (!o.log.empty() && !log.Open(o.log)) return Usage(("cannot open log " + o.log).c_str());
  std::string collector_error;
  if (!services::ConfigureCollector(o.collector_store, o.collector_answer, &collector_error))
    return Usage(("collector: " + collector_error).c_str());
  // A store data folder's packages are served under /files from its "files".
  for (const std::string& root : o.store_roots) o.files_roots.push_back(root + "/files");
  services::ConfigureStore(o.store_roots, o.root);
  std::string config_error;
  if (!services::ConfigureSeminstall(o.config_roots, o.root, o.files_roots, o.config_key,
                                     o.config_other_key, &config_error))
    return Usage(config_error.c_str());

  struct Running {
    std::unique_ptr<httplib::Server> server;
    Listener listener;
    int port = -1;
  };
  std::vector<Running> listeners;
  auto add = [&](std::unique_ptr<httplib::Server> server, const std::string& scheme, int port) {
    if (!server->is_valid()) return false;
    Running r{std::move(server), Listener{scheme, o.root, o.files_roots, o.files_rate}, -1};
    Configure(*r.server, r.listener, log);
    r.port = port == 0 ? r.server->bind_to_any_port(o.bind)
                       : (r.server->bind_to_port(o.bind, port) ? port : -1);
    if (r.port <= 0) return false;
    listeners.push_back(std::move(r));
    return true;
  };
  if (!add(std::make_unique<httplib::Server>(), "http", o.port))
    return Usage("cannot listen for HTTP");
  if (o.tls_port >= 0 && !add(std::make_unique<httplib::SSLServer>(o.cert.c_str(), o.key.c_str()),
                              "https", o.tls_port))
    return Usage("cannot listen for HTTPS (certificate, key or port)");
  if (o.untrusted_port >= 0 &&
      !add(std::make_unique<httplib::SSLServer>(o.untrusted_cert.c_str(), o.untrusted_key.c_str()),
           "https", o.untrusted_port))
    return Usage("cannot listen for untrusted HTTPS");

  // Bound sockets already queue connections: the port file may go out now.
  const int https = o.tls_port >= 0 ? listeners[1].port : -1;
  const int untrusted = o.untrusted_port >= 0 ? listeners.back().port : -1;
  const std::string host = o.bind == "0.0.0.0" ? "127.0.0.1" : o.bind;
  services::SetOwnBaseUrls("http://" + host + ":" + std::to_string(listeners[0].port),
                           https >= 0 ? "https://localhost:" + std::to_string(https) : "");
  if (!o.port_file.empty() && !WritePortFile(o.port_file, listeners[0].port, https, untrusted))
    return Usage(("cannot write " + o.port_file).c_str());

  std::vector<std::thread> threads;
  for (auto& r : listeners) threads.emplace_back([&r] { r.server->listen_after_bind(); });
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  // Closing the listeners refuses new connections; waiting for the workers
  // to wind down takes a second or more, and every log line is already
  // flushed, so the process ends at once.
  for (auto& r : listeners) r.server->stop();
  std::fflush(nullptr);
  ::_exit(0);
}
