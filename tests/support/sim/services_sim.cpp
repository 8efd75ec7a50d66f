// Linux: the test process starts the built server itself.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/process.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"

extern char** environ;

namespace testsupport {

bool LocalServices::required() { return true; }

LocalServices::LocalServices() {
  temp_ = sim::MakeTempFolder("zentrel-services");
  root_ = temp_ + "/root";
  log_ = temp_ + "/requests.jsonl";
  collector_store_ = temp_ + "/collector.sqlite";
  std::filesystem::create_directory(root_);
  const std::string port_file = temp_ + "/ports";
  const std::string program = BuiltProgram("zentrel-services");
  std::vector<std::string> args = {
      program,   "--port", "0",  "--tls-port", "0",  "--untrusted-port", "0", "--port-file",
      port_file, "--log",  log_, "--root",     root_};
  args.insert(args.end(), {"--collector-store", collector_store_});
  // The sample channel's packages, as the build made them: /files/sample/...
  args.insert(args.end(), {"--files-root", std::string(ZENTREL_FIXTURE_DIR) + "/packages"});
  // Channel documents: the sample channel's, and those tests put under the
  // root; signed with the test keys.
  const std::string source = ZENTREL_SOURCE_DIR;
  // The update descriptions (tests/fixtures/services/update/<variant>).
  args.insert(args.end(), {"--config-root", source + "/tests/fixtures/services"});
  args.insert(args.end(), {"--config-root", source + "/res/channels/sample", "--config-key",
                           source + "/tests/keys/config-test.pem", "--config-other-key",
                           source + "/tests/keys/config-other.pem"});
  // The software-SEM, store and soft-detail answers (tests/fixtures/store).
  args.insert(args.end(), {"--store-root", source + "/tests/fixtures/store"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    problem_ = "cannot start " + program;
    return;
  }
  pid_ = pid;
  // The server writes the port file (by rename, so whole) once it accepts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = program + " stopped at start";
      return;
    }
    std::ifstream in(port_file);
    std::string line, http, https, untrusted;
    while (std::getline(in, line)) {
      if (line.rfind("http=", 0) == 0) http = line.substr(5);
      if (line.rfind("https=", 0) == 0) https = line.substr(6);
      if (line.rfind("untrusted=", 0) == 0) untrusted = line.substr(10);
    }
    if (!http.empty()) {
      http_base_ = "http://127.0.0.1:" + http;
      if (!https.empty()) https_base_ = "https://localhost:" + https;
      if (!untrusted.empty()) untrusted_base_ = "https://localhost:" + untrusted;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  problem_ = program + " wrote no port file within 10 s";
}

LocalServices::~LocalServices() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  sim::RemoveHostTree(temp_);
}

}  // namespace testsupport
