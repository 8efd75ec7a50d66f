// The sample channel's packages on the local services: the build makes them,
// the server serves them under /files/sample/ and names their MD5 in the
// channel configuration it signs (${md5:<path>}).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/run_context.h"
#include "base/text.h"
#include "engine/config_document.h"
#include "engine/install_config_mgr.h"
#include "net/http_request.h"
#include "net/md5.h"
#include "support/scratch.h"
#include "support/services.h"

namespace {

using testsupport::Services;

std::string Md5Upper(const std::string& bytes) {
  net::Md5Digest digest{};
  net::KMD5().HashBuffer(bytes.data(), bytes.size(), digest.data());
  return net::Md5HexUpper(digest);
}

TEST(SamplePackages, ServedWithTheMd5TheSignedConfigurationNames) {
  REQUIRE_LOCAL_SERVICES();
  testsupport::Scratch scratch;
  engine::SetConfigServerBase(Services().http_url16(""));
  app::RunContext context;
  engine::KInstallConfigMgr config(context);
  ASSERT_EQ(config.FetchConfig(233, 716), engine::kConfigLoaded);
  engine::SetConfigServerBase(u"");

  int packages = 0;
  for (int32_t id : {716, 717}) {
    const engine::KTrynoNode* tryno = config.company()->FindTryno(id);
    ASSERT_NE(tryno, nullptr) << id;
    for (size_t i = 0; i < tryno->FileCount(); ++i) {
      const engine::DlFile& file = *tryno->File(i);
      if (file.IsRun()) continue;
      SCOPED_TRACE(cf::text::ToUtf8(file.url));
      ++packages;
      std::string body;
      ASSERT_EQ(net::HttpGet(file.url, &body), 0);
      // Real programs: a PE file, and an MD5 computed by the server.
      ASSERT_GT(body.size(), 1024u);
      EXPECT_EQ(body.substr(0, 2), "MZ");
      EXPECT_EQ(cf::text::ToUtf8(file.md5), Md5Upper(body));
      if (file.moduleType == u"dll") {
        EXPECT_EQ(file.funcName, u"InstallW");
      }
    }
  }
  EXPECT_EQ(packages, 4);
}

// A ${md5:...} that names no served file (or leaves the served folders)
// makes the document fail loudly instead of carrying a wrong value.
TEST(SamplePackages, Md5OfAFileThatIsNotServedFailsTheDocument) {
  REQUIRE_LOCAL_SERVICES();
  if (Services().root_dir().empty()) GTEST_SKIP() << "no ZENTREL_SERVICES_ROOT";
  testsupport::Scratch scratch;  // a machine without a proxy
  namespace fs = std::filesystem;
  const fs::path root = Services().root_dir();
  fs::create_directories(root / "seminstall" / "4141");
  fs::create_directories(root / "md5test" / "files");
  std::ofstream(root / "md5test" / "files" / "a.bin", std::ios::binary) << "abc";
  const struct {
    const char* name;
    const char* reference;
    const char* md5;  // null: the document fails
  } cases[] = {
      {"1", "md5test/files/a.bin", "900150983CD24FB0D6963F7D28E17F72"},
      {"2", "md5test/files/missing.bin", nullptr},
      {"3", "../secret.bin", nullptr},
      {"4", "md5test/files", nullptr},  // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    std::ofstream(root / "seminstall" / "4141" / (std::string(c.name) + ".xml"),
                  std::ios::binary | std::ios::trunc)
        << "<root md5=\"${md5:" << c.reference << "}\"/>";
    std::string body;
    const int code = net::HttpGet(
        Services().http_url16("/seminstall/4141/" + std::string(c.name) + ".xml"), &body);
    if (!c.md5) {
      EXPECT_EQ(code, 500);
      continue;
    }
    ASSERT_EQ(code, 0);
    const engine::ConfigDocument document = engine::DecodeConfigDocument(body);
    EXPECT_EQ(document.text, std::string("<root md5=\"") + c.md5 + "\"/>");
  }
}

}  // namespace
