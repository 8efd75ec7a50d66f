// The local test server (tools/services) and the test proxies, checked with
// the curl command-line tool as an independent client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "services/blob.h"
#include "support/process.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "support/sim/proxies.h"

extern char** environ;

namespace {

using testsupport::HeaderValue;
using testsupport::Services;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Blob(uint64_t offset, size_t n) {
  std::string out(n, '\0');
  services::BlobFill(offset, reinterpret_cast<uint8_t*>(out.data()), n);
  return out;
}

// Byte strings compared without printing megabytes when they differ.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at offset " << i;
}

struct Answer {
  int exit_code = -1;  // curl's
  int status = 0;
  std::string headers;  // the last response's header block
  std::string body;
  // The value of a response header of the last response; "" when absent.
  std::string Header(const std::string& name) const {
    std::istringstream in(headers);
    std::string line;
    std::string value;
    bool found = false;
    while (std::getline(in, line)) {
      if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a redirect)
        found = false;
        value.clear();
      }
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      if (strcasecmp(line.substr(0, colon).c_str(), name.c_str()) != 0) continue;
      value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      found = true;
    }
    return found ? value : std::string();
  }
  bool HasHeader(const std::string& name) const {
    return headers.find("\n" + name + ":") != std::string::npos ||
           headers.find("\n" + name + " :") != std::string::npos;
  }
};

class CurlTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_SERVICES(); }
  void TearDown() override { testsupport::sim::RemoveHostTree(dir_); }

  // Runs curl quietly with `args`; the body, headers and status come back.
  // The body goes to `body_file` when given (kept, so curl can resume it).
  Answer Curl(std::vector<std::string> args, std::string body_file = "") {
    const std::string head = dir_ + "/headers", out = dir_ + "/out";
    const std::string body = body_file.empty() ? dir_ + "/body" : body_file;
    std::remove(head.c_str());
    if (body_file.empty()) std::remove(body.c_str());
    std::vector<std::string> all = {"curl", "-s", "-D", head, "-o", body, "-w", "%{http_code}"};
    all.insert(all.end(), args.begin(), args.end());
    Answer a;
    a.exit_code = Run(all, out);
    a.status = std::atoi(ReadAll(out).c_str());
    a.headers = "\n" + ReadAll(head);
    a.body = ReadAll(body);
    return a;
  }

  int Run(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_ = testsupport::sim::MakeTempFolder("zentrel-curl");
};

struct RangeCase {
  const char* range;
  int status;
  uint64_t first, last;  // of the bytes sent
  const char* content_range;
};

TEST_F(CurlTest, BlobAnswersSingleRangesAndRefusesThoseBeyondTheEnd) {
  const RangeCase cases[] = {
      {"bytes=100-199", 206, 100, 199, "bytes 100-199/1000"},
      {"bytes=990-", 206, 990, 999, "bytes 990-999/1000"},
      {"bytes=-10", 206, 990, 999, "bytes 990-999/1000"},
      {"bytes=-5000", 206, 0, 999, "bytes 0-999/1000"},
      {"bytes=995-2000", 206, 995, 999, "bytes 995-999/1000"},
      {"bytes=0-0", 206, 0, 0, "bytes 0-0/1000"},
      {"bytes=1000-", 416, 0, 0, "bytes */1000"},
      {"bytes=5000-6000", 416, 0, 0, "bytes */1000"},
      {"bytes=0-9,20-29", 200, 0, 999, ""},  // several ranges: the whole body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const Answer a =
        Curl({"-H", std::string("Range: ") + c.range, Services().http_url("/blob/1000")});
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.Header("Content-Range"), c.content_range);
    if (c.status == 416) {
      EXPECT_EQ(a.body, "");
      continue;
    }
    EXPECT_EQ(a.Header("Content-Length"), std::to_string(c.last - c.first + 1));
    EXPECT_TRUE(SameBytes(a.body, Blob(c.first, c.last - c.first + 1)));
  }
}

TEST_F(CurlTest, BlobOffsetsBeyondFourGigabytes) {
  const uint64_t size = 5ull << 30;
  const Answer a =
      Curl({"-r", "5368709000-", Services().http_url("/blob/" + std::to_string(size))});
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(a.Header("Content-Range"), "bytes 5368709000-5368709119/5368709120");
  EXPECT_TRUE(SameBytes(a.body, Blob(5368709000ull, 120)));
  const Answer head = Curl({"-I", Services().http_url("/blob/" + std::to_string(size))});
  EXPECT_EQ(head.Header("Content-Length"), "5368709120");
}

TEST_F(CurlTest, NoRangeAnswersTheWholeBody) {
  const Answer a = Curl({"-r", "10-19", Services().http_url("/blob/500?norange=1")});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Content-Range"), "");
  EXPECT_EQ(a.Header("Accept-Ranges"), "none");
  EXPECT_TRUE(SameBytes(a.body, Blob(0, 500)));
}

TEST_F(CurlTest, NoLengthLeavesContentLengthOut) {
  const Answer head = Curl({"-I", Services().http_url("/blob/70000?nolength=1")});
  EXPECT_EQ(head.status, 200);
  EXPECT_FALSE(head.HasHeader("Content-Length")) << head.headers;
  const Answer get = Curl({Services().http_url("/blob/70000?nolength=1")});
  EXPECT_EQ(get.status, 200);
  EXPECT_FALSE(get.HasHeader("Content-Length")) << get.headers;
  EXPECT_TRUE(SameBytes(get.body, Blob(0, 70000)));
  // And a range of it, still without a length.
  const Answer part = Curl({"-r", "1000-", Services().http_url("/blob/70000?nolength=1")});
  EXPECT_EQ(part.status, 206);
  EXPECT_FALSE(part.HasHeader("Content-Length"));
  EXPECT_TRUE(SameBytes(part.body, Blob(1000, 69000)));
}

TEST_F(CurlTest, StatusWithAndWithoutBodyForEachMethod) {
  Answer a = Curl({Services().http_url("/status/404")});
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.Header("Content-Length"), "0");
  EXPECT_EQ(a.body, "");
  a = Curl({Services().http_url("/status/404?body=not%20here")});
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.body, "not here");
  a = Curl({"-d", "x=1", Services().http_url("/status/500?body=boom")});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "boom");
  a = Curl({"-I", Services().http_url("/status/503?body=later")});
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.Header("Content-Length"), "5");
  a = Curl({Services().http_url("/status/99")});
  EXPECT_EQ(a.status, 400);
}

TEST_F(CurlTest, RedirectChainEndsAtTheTarget) {
  const std::string path = "/redirect/302?n=3&to=%2Fstatus%2F201%3Fbody%3Darrived";
  const size_t hops_before = Services().RequestsFor("/redirect/302").size();
  const Answer a = Curl({"-L", Services().http_url(path)});
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.body, "arrived");
  EXPECT_EQ(Services().RequestsFor("/redirect/302").size() - hops_before, 3u);
  // One hop shows the target itself; 307 keeps the method and body.
  const Answer hop =
      Curl({Services().http_url("/redirect/301?to=http%3A%2F%2Fexample.invalid%2Fx")});
  EXPECT_EQ(hop.status, 301);
  EXPECT_EQ(hop.Header("Location"), "http://example.invalid/x");
  const Answer post = Curl({"-L", "-d", "kept", Services().http_url("/redirect/307?to=%2Fecho")});
  EXPECT_EQ(post.status, 200);
  EXPECT_NE(post.body.find("\"method\":\"POST\""), std::string::npos) << post.body;
  EXPECT_NE(post.body.find("\"body_hex\":\"6b657074\""), std::string::npos) << post.body;
  EXPECT_EQ(Curl({Services().http_url("/redirect/302")}).status, 400);  // no target
}

TEST_F(CurlTest, EchoDescribesTheRequestAsSent) {
  std::ofstream(dir_ + "/post.bin", std::ios::binary) << std::string("\x00\x01\xfe\xff zz", 7);
  const Answer a =
      Curl({"-X", "PUT", "--data-binary", "@" + dir_ + "/post.bin", "-H", "X-Test: one", "-H",
            "X-Test: two", "-H", "Content-Type: application/x-test", "-A", "tester/1",
            Services().http_url("/echo?a=1&b=x%20y")});
  ASSERT_EQ(a.status, 200);
  Json::Value v;
  std::string errors;
  std::istringstream in(a.body);
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, &errors)) << a.body;
  EXPECT_EQ(v["method"].asString(), "PUT");
  EXPECT_EQ(v["path"].asString(), "/echo");
  EXPECT_EQ(v["query"]["b"].asString(), "x y");
  EXPECT_EQ(v["body_length"].asUInt64(), 7u);
  EXPECT_EQ(v["body_hex"].asString(), "0001feff207a7a");
  // Name order, repeated names in the order sent; nothing the client did not send.
  Json::Value expected(Json::arrayValue);
  const std::pair<std::string, std::string> headers[] = {
      {"Accept", "*/*"},
      {"Content-Length", "7"},
      {"Content-Type", "application/x-test"},
      {"Host", Services().http_url("").substr(7)},
      {"User-Agent", "tester/1"},
      {"X-Test", "one"},
      {"X-Test", "two"}};
  for (const auto& [name, value] : headers) {
    Json::Value pair(Json::arrayValue);
    pair.append(name);
    pair.append(value);
    expected.append(pair);
  }
  EXPECT_EQ(v["headers"], expected) << v["headers"].toStyledString();
}

TEST_F(CurlTest, FilesUnderTheRootOnlyAndWithRanges) {
  namespace fs = std::filesystem;
  const std::string root = Services().root_dir();
  fs::create_directories(root + "/sub");
  std::ofstream(root + "/sub/data.txt") << "0123456789";
  const std::string outside = dir_ + "/secret.txt";
  std::ofstream(outside) << "secret";
  fs::remove(root + "/link.txt");
  fs::create_symlink(outside, root + "/link.txt");

  Answer a = Curl({Services().http_url("/files/sub/data.txt")});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "0123456789");
  a = Curl({"-r", "-4", Services().http_url("/files/sub/data.txt")});
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(a.body, "6789");
  EXPECT_EQ(Curl({Services().http_url("/files/sub/missing.txt")}).status, 404);
  EXPECT_EQ(Curl({Services().http_url("/files/sub")}).status, 404);

  const char* refused[] = {
      "/files/../secret.txt", "/files/sub/../../secret.txt",       "/files/%2e%2e/secret.txt",
      "/files//etc/passwd",   "/files/sub%5c..%5c..%5csecret.txt", "/files/link.txt"};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    const Answer r = Curl({"--path-as-is", Services().http_url(path)});
    EXPECT_TRUE(r.status == 403 || r.status == 404) << r.status;
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
  }
}

TEST_F(CurlTest, HttpsTrustsOnlyTheTestAuthority) {
  const std::string ca = testsupport::LocalServices::ca_file();
  Answer a = Curl({"--cacert", ca, Services().https_url("/status/200?body=secure")});
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.body, "secure");
  // By address as well as by name.
  const std::string base = Services().https_url("");
  const std::string by_address = "https://127.0.0.1:" + base.substr(base.rfind(':') + 1);
  EXPECT_EQ(Curl({"--cacert", ca, by_address + "/status/204"}).status, 204);
  // 60: the peer certificate cannot be authenticated with the known roots
  // (the system's, which do not hold the test authority).
  EXPECT_EQ(Curl({Services().https_url("/status/200")}).exit_code, 60);
  EXPECT_EQ(Curl({"--cacert", ca, Services().untrusted_url("/status/200")}).exit_code, 60);
  // Without verification the untrusted listener answers like the others.
  EXPECT_EQ(Curl({"-k", Services().untrusted_url("/status/200?body=x")}).body, "x");
}

TEST_F(CurlTest, ThrottledDownloadResumesInSlicesUntilComplete) {
  // 300000 bytes at 100000 B/s cannot arrive within one 1-second slice: the
  // client resumes from what it has, and the log shows each attempt's range.
  const std::string url = Services().http_url("/blob/300000?rate=100000");
  const std::string file = dir_ + "/download";
  const size_t earlier = Services().RequestsFor("/blob/300000").size();  // other tests' requests
  int attempts = 0;
  for (; attempts < 20; ++attempts) {
    const Answer a = Curl({"--max-time", "1", "-C", "-", url}, file);
    if (a.exit_code == 0) break;
    ASSERT_EQ(a.exit_code, 28) << "only the time limit may stop it";
  }
  EXPECT_TRUE(SameBytes(ReadAll(file), Blob(0, 300000)));
  auto log = Services().RequestsFor("/blob/300000");
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(earlier));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0]["range"].asString(), "");
  uint64_t previous = 0;
  for (size_t i = 1; i < log.size(); ++i) {
    const std::string range = log[i]["range"].asString();
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    const uint64_t from = std::stoull(range.substr(6));
    EXPECT_GT(from, previous);
    previous = from;
    EXPECT_EQ(log[i]["status"].asInt(), 206);
  }
}

TEST_F(CurlTest, StallSendsAKilobyteThenWaitsAndSurvivesAHangUp) {
  // The client gives up in the middle of a long stall...
  const Answer gone = Curl({"--max-time", "1", Services().http_url("/blob/100000?stall=600000")});
  EXPECT_EQ(gone.exit_code, 28);
  EXPECT_TRUE(SameBytes(gone.body, Blob(0, 1024)));
  // ...and a short stall completes with every byte in place.
  const Answer a = Curl({Services().http_url("/blob/100000?stall=300")});
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(SameBytes(a.body, Blob(0, 100000)));
}

TEST_F(CurlTest, RequestLogRecordsWhatTheClientSent) {
  const size_t earlier = Services().RequestsFor("/blob/64").size();
  Curl({"-r", "5-9", "-H", "X-Probe: 42", Services().http_url("/blob/64?tag=log")});
  auto log = Services().RequestsFor("/blob/64");
  ASSERT_EQ(log.size(), earlier + 1);
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(earlier));
  EXPECT_EQ(log[0]["method"].asString(), "GET");
  EXPECT_EQ(log[0]["query"]["tag"].asString(), "log");
  EXPECT_EQ(log[0]["range"].asString(), "bytes=5-9");
  EXPECT_EQ(log[0]["status"].asInt(), 206);
  EXPECT_EQ(HeaderValue(log[0], "x-probe"), "42");
}

TEST_F(CurlTest, HttpProxyForwardsAfterAuthentication) {
  testsupport::HttpProxy proxy("tester", "s3cret");
  ASSERT_TRUE(proxy.running()) << proxy.problem();
  const size_t earlier = Services().RequestsFor("/status/200").size();
  const std::string url = Services().http_url("/status/200?body=proxied");
  EXPECT_EQ(Curl({"-x", proxy.url(), url}).status, 407);
  const Answer a = Curl({"-x", proxy.url(), "-U", "tester:s3cret", url});
  EXPECT_EQ(a.body, "proxied");
  const Answer tunnel = Curl({"-x", proxy.url(), "-U", "tester:s3cret", "--cacert",
                              testsupport::LocalServices::ca_file(),
                              Services().https_url("/status/200?body=tunnelled")});
  EXPECT_EQ(tunnel.body, "tunnelled");

  int through_proxy = 0;
  const auto log = Services().RequestsFor("/status/200");
  for (size_t i = earlier; i < log.size(); ++i) {
    const auto& r = log[i];
    if (r["remote_addr"].asString() != proxy.outgoing_address()) continue;
    ++through_proxy;
    if (r["scheme"].asString() == "http") {
      EXPECT_NE(HeaderValue(r, "Via"), "");
    }
  }
  EXPECT_EQ(through_proxy, 2);
  EXPECT_NE(proxy.Log().find("): CONNECT localhost:"), std::string::npos) << proxy.Log();
}

TEST_F(CurlTest, SocksProxyForwardsAfterAuthentication) {
  testsupport::SocksProxy proxy("tester", "s3cret");
  ASSERT_TRUE(proxy.running()) << proxy.problem();
  const size_t earlier = Services().RequestsFor("/status/200").size();
  const std::string url = Services().http_url("/status/200?body=socks");
  EXPECT_NE(Curl({"-x", proxy.url(), url}).exit_code, 0);
  const Answer a = Curl({"-x", "socks5://tester:s3cret@" + proxy.address(), url});
  EXPECT_EQ(a.body, "socks");
  int through_proxy = 0;
  const auto log = Services().RequestsFor("/status/200");
  for (size_t i = earlier; i < log.size(); ++i)
    if (log[i]["remote_addr"].asString() == proxy.outgoing_address()) ++through_proxy;
  EXPECT_EQ(through_proxy, 1);
}

}  // namespace

namespace {

// Waits (bounded) until `path` exists; true when it does.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return std::filesystem::exists(path);
}

// A process that has ended: gone, or a zombie nobody reaped yet.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// A server of the test's own, started with `extra` options; stopped (and
// its folder removed) when the object goes.
class OwnServer {
 public:
  explicit OwnServer(const std::vector<std::string>& extra) {
    const std::string server = testsupport::BuiltProgram("zentrel-services");
    const std::string ports = dir_ + "/ports";
    std::vector<std::string> args = {server, "--port", "0", "--port-file", ports};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, server.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    if (!WaitForFile(ports)) return;
    const std::string text = ReadAll(ports);
    if (text.rfind("http=", 0) == 0)
      base_ = "http://127.0.0.1:" + text.substr(5, text.find('\n') - 5);
  }
  ~OwnServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    testsupport::sim::RemoveHostTree(dir_);
  }
  const std::string& dir() const { return dir_; }
  std::string url(const std::string& path) const { return base_ + path; }
  bool running() const { return !base_.empty(); }

 private:
  std::string dir_ = testsupport::sim::MakeTempFolder("zentrel-own-services");
  pid_t pid_ = 0;
  std::string base_;
};

// curl's exit code and what it received within `seconds`.
std::pair<int, std::string> Fetch(const std::string& url, const std::string& dir, int seconds) {
  const std::string body = dir + "/body";
  std::remove(body.c_str());
  const int rc = testsupport::RunProgram(
      "/usr/bin/curl", {"-s", "--max-time", std::to_string(seconds), "-o", body, url});
  return {rc, ReadAll(body)};
}

TEST(ServicesProcess, FilesRateThrottlesFilesUnlessTheQueryNamesARate) {
  const std::string content = Blob(0, 16 * 1024);
  const std::string served = testsupport::sim::MakeTempFolder("zentrel-files-rate");
  { std::ofstream(served + "/package.bin", std::ios::binary) << content; }
  OwnServer server({"--files-rate", "1024", "--root", served});
  ASSERT_TRUE(server.running());

  // 16 KB at 1 KB/s: a second brings the first kilobytes, in order.
  const auto [cut_rc, cut] = Fetch(server.url("/files/package.bin"), server.dir(), 1);
  EXPECT_EQ(cut_rc, 28);
  EXPECT_LT(cut.size(), content.size());
  EXPECT_TRUE(SameBytes(cut, content.substr(0, cut.size())));
  // The query's own rate wins (rate=0: no limit); other byte routes are not
  // throttled.
  for (const std::string path :
       {"/files/package.bin?rate=0", "/files/package.bin?rate=100000000", "/blob/16384"}) {
    const auto [rc, body] = Fetch(server.url(path), server.dir(), 60);
    EXPECT_EQ(rc, 0) << path;
    EXPECT_TRUE(SameBytes(body, content)) << path;
  }
  testsupport::sim::RemoveHostTree(served);
}

TEST(ServicesProcess, StopsOnTerminateAndWithTheProcessThatStartedIt) {
  const std::string dir = testsupport::sim::MakeTempFolder("zentrel-services-life");
  const std::string server = testsupport::BuiltProgram("zentrel-services");

  // SIGTERM: a clean exit.
  {
    const std::string ports = dir + "/ports-a";
    std::vector<std::string> args = {server, "--port",      "0",  "--tls-port",
                                     "0",    "--port-file", ports};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, server.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(WaitForFile(ports));
    const std::string text = ReadAll(ports);
    EXPECT_EQ(text.rfind("http=", 0), 0u) << text;
    EXPECT_NE(text.find("\nhttps="), std::string::npos) << text;
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // The starter dies without a word (as a crashed test would): the server
  // goes too.
  {
    const std::string ports = dir + "/ports-b", pid_file = dir + "/pid";
    const std::string script = "'" + server + "' --port 0 --port-file '" + ports +
                               "' & echo $! > '" + pid_file + ".tmp'; mv '" + pid_file + ".tmp' '" +
                               pid_file + "'; sleep 60";
    std::vector<std::string> args = {"/bin/sh", "-c", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t shell = 0;
    ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(WaitForFile(ports) && WaitForFile(pid_file));
    const pid_t server_pid = static_cast<pid_t>(std::atoi(ReadAll(pid_file).c_str()));
    ASSERT_GT(server_pid, 0);
    EXPECT_FALSE(Ended(server_pid));
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    for (int i = 0; i < 500 && !Ended(server_pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Ended(server_pid));
    if (!Ended(server_pid)) ::kill(server_pid, SIGKILL);
  }
  testsupport::sim::RemoveHostTree(dir);
}

}  // namespace
