// Attribute texts of a configuration written in the server's legacy code page:
// read through the machine's code page (936 here), as a UTF-8 document reads
// them without it.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "app/run_context.h"
#include "engine/install_config_mgr.h"
#include "support/sim/machine_builder.h"

namespace engine {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

// 安全卫士 and 正在下载 in GBK and in UTF-8.
constexpr char kTitleGbk[] = "\xB0\xB2\xC8\xAB\xCE\xC0\xCA\xBF";
constexpr char kTitleUtf8[] = "\xE5\xAE\x89\xE5\x85\xA8\xE5\x8D\xAB\xE5\xA3\xAB";
constexpr char kProgressGbk[] = "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8";

// Builds one document whose tryno 5 carries `title` three times (softname, the file's title and
// inside its path) and `progress` once (progresstxt). `declaration` is pasted in front verbatim,
// so an empty one yields a document without an XML declaration.
std::string Document(const std::string& declaration, const std::string& title,
                     const std::string& progress) {
  return declaration +
         "<root><check/><install><company id='233' version='1'>"
         "<tryno id='5' version='1' Interval='0' softname='" +
         title + "'><dlfile moduletype='run' path='C:\\" + title + ".exe' title='" + title +
         "' progresstxt='" + progress + "'/></tryno></company></install></root>";
}

TEST(InstallConfigText, ALegacyDocumentReadsThroughTheMachineCodePage) {
  // The simulated machine lives for the whole test, so every Parse in the loop runs with 936 as
  // the machine's code page.
  TestMachine machine(MachineBuilder().CodePage(936));
  app::RunContext context;
  struct Case {
    const char* what;
    std::string xml;
  };
  // The declarations vary in quote style and in the spelling of the encoding name ("gbk",
  // "GB2312"). Every case must still end in the same UTF-16 texts as the UTF-8 ones.
  const Case cases[] = {
      {"UTF-8, declared", Document("<?xml version='1.0' encoding='utf-8'?>", kTitleUtf8,
                                   "\xE6\xAD\xA3\xE5\x9C\xA8\xE4\xB8\x8B\xE8\xBD\xBD")},
      {"UTF-8, no declaration",
       Document("", kTitleUtf8, "\xE6\xAD\xA3\xE5\x9C\xA8\xE4\xB8\x8B\xE8\xBD\xBD")},
      {"gbk declared",
       Document("<?xml version=\"1.0\" encoding=\"gbk\"?>", kTitleGbk, kProgressGbk)},
      {"GB2312 declared",
       Document("<?xml version='1.0' encoding='GB2312'?>", kTitleGbk, kProgressGbk)},
      // Bytes that are no UTF-8 cannot be meant as UTF-8.
      {"GBK bytes, no declaration", Document("", kTitleGbk, kProgressGbk)},
  };
  for (const Case& c : cases) {
    KInstallConfigMgr config(context);
    // A factory that builds no leaves is enough here, because the check section of these documents
    // is empty.
    config.SetLeafFactory(
        [](CheckLeafKind, int32_t, const tinyxml2::XMLElement&) -> std::unique_ptr<ICheckLeaf> {
          return nullptr;
        });
    ASSERT_TRUE(config.Parse(c.xml)) << c.what;
    // This line is reached only after Parse succeeded, so company() is set. Tryno 5 is the one
    // Document writes.
    const KTrynoNode* tryno = config.company()->FindTryno(5);
    ASSERT_NE(tryno, nullptr) << c.what;
    EXPECT_EQ(tryno->softName, u"安全卫士") << c.what;
    EXPECT_EQ(tryno->File(0)->title, u"安全卫士") << c.what;
    EXPECT_EQ(tryno->File(0)->path, u"C:\\安全卫士.exe") << c.what;
    EXPECT_EQ(tryno->File(0)->progressTxt, u"正在下载") << c.what;
  }
}

}  // namespace
}  // namespace engine
