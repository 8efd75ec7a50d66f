// Windows: script/test starts the server on the Linux side before the test
// executable runs under Wine (both share the loopback interface) and names it
// in the environment.
#include <cstdlib>

#include "support/services.h"

namespace testsupport {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A host path ("/tmp/x") as Wine's Z: drive shows it ("Z:\tmp\x").
std::string WindowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  for (auto& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

}  // namespace

bool LocalServices::required() { return false; }

LocalServices::LocalServices() {
  http_base_ = Env("ZENTREL_SERVICES_HTTP");
  https_base_ = Env("ZENTREL_SERVICES_HTTPS");
  untrusted_base_ = Env("ZENTREL_SERVICES_UNTRUSTED");
  root_ = WindowsPath(Env("ZENTREL_SERVICES_ROOT"));
  log_ = WindowsPath(Env("ZENTREL_SERVICES_LOG"));
  if (http_base_.empty()) problem_ = "ZENTREL_SERVICES_HTTP is not set (script/test sets it)";
}

LocalServices::~LocalServices() = default;

}  // namespace testsupport
