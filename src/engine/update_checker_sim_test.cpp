// The self-update check on simulated machines against the local services'
// update descriptions (tests/fixtures/services/update/<variant>): the switch
// file, the draw, the description's members, the cached build, the MD5 check
// and the relaunch, and the sources a description is refused from.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/install_log.h"
#include "base/text.h"
#include "engine/update_checker.h"
#include "net/http_request.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "telemetry/install_report.h"

namespace engine {
namespace {

using testsupport::Services;
using testsupport::sim::TestMachine;

// The build the services offer (/files/update/zentrel-new.exe), and where the
// check keeps it on the default machine (own file setup.exe).
constexpr char kBuildBytes[] = "MZ the newer build";
constexpr char16_t kTarget[] =
    u"C:\\Users\\test\\AppData\\Local\\Temp\\zentrel-update\\setup.bak.exe";
constexpr char16_t kSwitchFile[] = u"C:\\Users\\user\\Downloads\\jcqgxkg.ini";
constexpr char kBuildPath[] = "/files/update/zentrel-new.exe";

std::string DescriptionPath(const std::string& variant) {
  return "/update/" + variant + "/defend/o1/jcqgx.ini";
}

std::u16string RecordedBuild() {
  platform::RegKey key;
  std::u16string path;
  if (key.Open(platform::RegRoot::ClassesRoot, kUpdateRecordKey) == 0)
    key.ReadString(kUpdateRecordValue, path);
  return path;
}

class UpdateCheckerSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Services().available()) GTEST_SKIP() << Services().problem();
    const std::string ca = testsupport::LocalServices::ca_file();
    net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
    telemetry::SetCollectorBase(Services().http_url16(""));
    std::filesystem::create_directories(Services().root_dir() + "/update");
    std::ofstream(Services().root_dir() + "/update/zentrel-new.exe", std::ios::binary)
        << kBuildBytes;
    checker_.SetDrawForTesting([] { return 9999u; });
  }
  void TearDown() override {
    SetUpdateServerBase(u"");
    telemetry::SetCollectorBase(u"");
  }

  // Runs the check against a description variant on the HTTPS listener.
  int Check(const std::string& variant) {
    SetUpdateServerBase(Services().https_url16("/update/" + variant));
    return checker_.CheckForUpdate();
  }

  static size_t Requests(const std::string& path) { return Services().RequestsFor(path).size(); }

  TestMachine machine_;
  UpdateChecker checker_;
};

TEST_F(UpdateCheckerSimTest, DownloadsVerifiesRecordsAndRelaunches) {
  const size_t downloads = Requests(kBuildPath);
  ASSERT_EQ(Check("ready"), 1);
  EXPECT_EQ(checker_.lastOutcome().stage, kUpdateReady);
  EXPECT_GT(Requests(kBuildPath), downloads);
  std::string bytes;
  ASSERT_EQ(platform::ReadWholeFile(kTarget, bytes), 0);
  EXPECT_EQ(bytes, kBuildBytes);
  EXPECT_EQ(RecordedBuild(), kTarget);

  ASSERT_TRUE(checker_.StartUpdatedBuild(u"-cid:233 -tid:716"));
  const auto launches = machine_.Journal("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["route"].asString(), "CreateProcessW");
  EXPECT_EQ(launches[0]["command_line"].asString(),
            "\"" + cf::text::ToUtf8(kTarget) + "\" -cid:233 -tid:716 -update:0");
  // The started build is not held any more.
  EXPECT_EQ(platform::WriteWholeFile(kTarget, kBuildBytes), 0);
}

TEST_F(UpdateCheckerSimTest, SwitchFileTurnsTheCheckOff) {
  struct Case {
    const char* content;
    bool checks;
  };
  platform::MakeDirectories(u"C:\\Users\\user\\Downloads");
  for (const Case& c :
       {Case{"[updatecheck]\r\nswitch=0\r\n", false},
        Case{"[UpdateCheck]\r\n switch = 2\r\n", false},
        Case{"[updatecheck]\r\nswitch=1\r\n", true}, Case{"[other]\r\nswitch=0\r\n", true}}) {
    SCOPED_TRACE(c.content);
    ASSERT_EQ(platform::WriteWholeFile(kSwitchFile, c.content), 0);
    const size_t before = Requests(DescriptionPath("never"));
    EXPECT_EQ(Check("never"), 0);
    EXPECT_EQ(checker_.lastOutcome().stage, c.checks ? kUpdateNotDrawn : kUpdateSwitchedOff);
    EXPECT_EQ(Requests(DescriptionPath("never")), before + (c.checks ? 1 : 0));
  }
}

TEST_F(UpdateCheckerSimTest, TheDrawDecidesAgainstTheShare) {
  // A share of 10000 takes every draw; a description without a share none.
  for (uint32_t draw : {0u, 9999u}) {
    checker_.SetDrawForTesting([draw] { return draw; });
    EXPECT_EQ(Check("ready"), 1) << draw;
    const size_t downloads = Requests(kBuildPath);
    EXPECT_EQ(Check("never"), 0) << draw;
    EXPECT_EQ(checker_.lastOutcome().stage, kUpdateNotDrawn);
    EXPECT_EQ(Requests(kBuildPath), downloads);
    EXPECT_FALSE(checker_.StartUpdatedBuild(u""));
  }
  EXPECT_TRUE(machine_.Journal("launch").empty());
}

TEST_F(UpdateCheckerSimTest, MissingMembersEndTheCheck) {
  struct Case {
    const char* variant;
    uint32_t error;
  };
  const size_t downloads = Requests(kBuildPath);
  ASSERT_EQ(app::TheInstallLog().Start(u"C:\\zent.log"), 0);
  for (const Case& c :
       {Case{"no-url", kUpdateNoUrl}, Case{"no-md5", kUpdateNoMd5}, Case{"no-dir", kUpdateNoDir},
        // A build address that is not https has its own code.
        Case{"plain-url", kUpdateUrlNotHttps}}) {
    SCOPED_TRACE(c.variant);
    EXPECT_EQ(Check(c.variant), 0);
    EXPECT_EQ(checker_.lastOutcome().stage, kUpdateDescription);
    EXPECT_EQ(checker_.lastOutcome().error, c.error);
  }
  app::TheInstallLog().Stop();
  std::string log;
  ASSERT_EQ(platform::ReadWholeFile(u"C:\\zent.log", log), 0);
  EXPECT_NE(log.find("not https, not fetched"), std::string::npos) << log;
  EXPECT_NE(log.find("UpdateCheck stage:2 error:353"), std::string::npos) << log;
  EXPECT_EQ(Requests(kBuildPath), downloads);
  EXPECT_FALSE(platform::FileExists(kTarget));
}

// A build an earlier run verified is started without a download when the
// record names the place this description keeps it. The record can be
// written by any program the user runs: a build anywhere else (with whatever
// lies beside it) is not started; the build is fetched again instead.
TEST_F(UpdateCheckerSimTest, CachedVerifiedBuildIsStartedOnlyFromItsOwnPlace) {
  struct Case {
    const char16_t* cached;
    bool downloads;
  };
  const Case cases[] = {{kTarget, false}, {u"C:\\kept\\zentrel.bak.exe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(cf::text::ToUtf8(c.cached));
    TestMachine machine;
    const std::u16string cached = c.cached;
    platform::MakeDirectories(cached.substr(0, cached.rfind(u'\\')));
    ASSERT_EQ(platform::WriteWholeFile(cached, kBuildBytes), 0);
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::RegRoot::ClassesRoot, kUpdateRecordKey), 0);
    ASSERT_EQ(key.SetValue(kUpdateRecordValue, platform::RegValue::Sz(cached)), 0);

    const size_t downloads = Requests(kBuildPath);
    ASSERT_EQ(Check("ready"), 1);
    EXPECT_EQ(Requests(kBuildPath) > downloads, c.downloads);
    ASSERT_TRUE(checker_.StartUpdatedBuild(u"-x"));
    const auto launches = machine.Journal("launch");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0]["command_line"].asString(),
              "\"" + cf::text::ToUtf8(kTarget) + "\" -x -update:0");
  }
}

TEST_F(UpdateCheckerSimTest, BuildWithWrongMd5IsNeverStarted) {
  EXPECT_EQ(Check("wrong-md5"), 0);
  EXPECT_EQ(checker_.lastOutcome().stage, kUpdateVerify);
  EXPECT_FALSE(platform::FileExists(kTarget));
  EXPECT_EQ(RecordedBuild(), u"");
  EXPECT_FALSE(checker_.StartUpdatedBuild(u""));

  // A build changed after its check is not started either.
  ASSERT_EQ(Check("ready"), 1);
  ASSERT_EQ(platform::WriteWholeFile(checker_.readyPath(), "MZ swapped"), 0);
  EXPECT_FALSE(checker_.StartUpdatedBuild(u""));
  EXPECT_TRUE(machine_.Journal("launch").empty());
}

TEST_F(UpdateCheckerSimTest, DescriptionOnlyFromTrustedHttps) {
  const std::string ready = DescriptionPath("ready");
  const size_t downloads = Requests(kBuildPath);
  const std::vector<std::u16string> refused = {
      // The certificate no known authority issued.
      Services().untrusted_url16("/update/ready"),
      // Plain HTTP: not even asked.
      Services().http_url16("/update/ready"),
      // HTTPS that redirects to plain HTTP.
      Services().https_url16("/redirect/302?to=" + Services().http_url("/update/ready")),
  };
  for (const std::u16string& base : refused) {
    SCOPED_TRACE(cf::text::ToUtf8(base));
    SetUpdateServerBase(base);
    EXPECT_EQ(checker_.CheckForUpdate(), 0);
    EXPECT_EQ(checker_.lastOutcome().stage, kUpdateDescription);
    EXPECT_NE(checker_.lastOutcome().error, 0u);
  }
  EXPECT_EQ(Requests(kBuildPath), downloads);
  for (const Json::Value& request : Services().RequestsFor(ready))
    EXPECT_EQ(request["scheme"].asString(), "https");

  // A redirect that stays on HTTPS is followed.
  SetUpdateServerBase(
      Services().https_url16("/redirect/302?to=" + Services().https_url("/update/ready")));
  EXPECT_EQ(checker_.CheckForUpdate(), 1);
}

TEST(UpdateProfileText, ReadsAsTheProfileFunctions) {
  const std::u16string text =
      u"; comment\r\n[UiExe]\r\n  URL = \"https://a/b\" \r\nnot a pair\r\nmd5=\r\n"
      u"probability=12ab\r\n[uiexe]\r\ndir=second\r\n";
  std::u16string value;
  EXPECT_TRUE(ProfileValue(text, u"uiexe", u"url", value));
  EXPECT_EQ(value, u"https://a/b");
  EXPECT_TRUE(ProfileValue(text, u"UiExe", u"md5", value));
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(ProfileValue(text, u"UiExe", u"dir", value));  // only the first section counts
  EXPECT_EQ(ProfileInt(text, u"UiExe", u"probability", 0), 12);
  EXPECT_EQ(ProfileInt(text, u"UiExe", u"missing", 7), 7);
  EXPECT_EQ(ProfileInt(text, u"UiExe", u"url", 7), 0);
  EXPECT_EQ(ProfileText(std::string("\xFF\xFE[\0a\0]\0", 8)), u"[a]");
  EXPECT_EQ(ProfileText("\xEF\xBB\xBF[a]"), u"[a]");
}

}  // namespace
}  // namespace engine
