// zentrel-config as an operator runs it: it signs a channel XML exactly as the
// openssl tool does, and verify/decode refuse a document with a bad block.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Tool(const std::vector<std::string>& args) {
  return testsupport::RunProgram(testsupport::BuiltProgram("zentrel-config"), args);
}

class ConfigToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zentrel-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  const std::string xml_ = testsupport::FixturePath("config/channel.xml");
  const std::string test_key_ = std::string(ZENTREL_SOURCE_DIR) + "/tests/keys/config-test.pem";
  const std::string other_key_ = std::string(ZENTREL_SOURCE_DIR) + "/tests/keys/config-other.pem";
};

TEST_F(ConfigToolTest, SignsAsTheOpensslToolAndDecodesBack) {
  const std::string signed_doc = (dir_ / "channel.txt").string();
  ASSERT_EQ(Tool({"sign", xml_, signed_doc, "--key", test_key_}), 0);
  // Type-01 padding is deterministic: the same bytes as the openssl-made fixture.
  EXPECT_EQ(Read(signed_doc), Read(testsupport::FixturePath("config/channel.txt")));
  EXPECT_EQ(Tool({"verify", signed_doc, "--key", test_key_}), 0);
  const std::string decoded = (dir_ / "channel.xml").string();
  ASSERT_EQ(Tool({"decode", signed_doc, decoded, "--key", test_key_}), 0);
  EXPECT_EQ(Read(decoded), Read(xml_));
}

TEST_F(ConfigToolTest, RefusesADocumentOfAnotherKeyOrWithABadBlock) {
  const std::string other = testsupport::FixturePath("config/other-key.txt");
  EXPECT_EQ(Tool({"verify", other, "--key", test_key_}), 1);
  EXPECT_EQ(Tool({"verify", other, "--key", other_key_}), 0);

  std::string body = Read(testsupport::FixturePath("config/channel.txt"));
  body[body.size() / 2] = body[body.size() / 2] == 'A' ? 'B' : 'A';
  const std::string bad = (dir_ / "bad.txt").string();
  std::ofstream(bad, std::ios::binary) << body;
  const std::string out = (dir_ / "out.xml").string();
  EXPECT_EQ(Tool({"decode", bad, out, "--key", test_key_}), 1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(Tool({"sign", xml_, (dir_ / "x.txt").string()}), 2);  // no key
}

// ---- explain -----------------------------------------------------------------

namespace explain {

const std::string kSample =
    std::string(ZENTREL_SOURCE_DIR) + "/res/channels/sample/seminstall/233/716.xml";

std::string Machine(const std::string& name) {
  return std::string(ZENTREL_SOURCE_DIR) + "/tests/machines/" + name;
}

int Explain(std::vector<std::string> args, std::string& out) {
  args.insert(args.begin(), "explain");
  return testsupport::RunProgramCapturing(testsupport::BuiltProgram("zentrel-config"), args, out);
}

// The text after "verdict" on each verdict line, in order.
std::vector<std::string> Verdicts(const std::string& out) {
  std::vector<std::string> verdicts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("verdict      ");
    if (at != std::string::npos) verdicts.push_back(line.substr(at + 13));
  }
  return verdicts;
}

TEST(ConfigExplain, TheSampleChannelOnThreeMachines) {
  const std::string offered = "offered", someRuns = "offered to part of the runs (A/B)",
                    noCondition = "not offered: its condition does not hold", started = "started",
                    notStarted = "not started: its condition does not hold";
  struct Case {
    const char* machine;
    std::vector<std::string> verdicts;  // environment, four packages, one follow-up program
    const char* shows;                  // a line that must be there
  };
  const Case cases[] = {
      // The product is installed: the suite itself is not offered again, the
      // repair entry and the follow-up program are.
      {"win10-x64-vorel",
       {"passes", noCondition, offered, noCondition, offered, started},
       "item 1 \"产品已安装\" = 1&2 = 1&1 -> true (the condition negates it)"},
      {"win7-x86",
       {"passes", offered, noCondition, someRuns, noCondition, notStarted},
       "leaf 1 osversion (Windows code is 20): false - Windows code 11"},
      // C: has 150 MB: the suite goes to the roomy D: drive.
      {"low-space",
       {"passes", offered, noCondition, noCondition, noCondition, notStarted},
       "-> D:\\zenttemp\\vorel_setup_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    std::string out;
    ASSERT_EQ(Explain({kSample, "--machine", Machine(c.machine), "--tryno", "716"}, out), 0);
    EXPECT_EQ(Verdicts(out), c.verdicts) << out;
    EXPECT_NE(out.find(c.shows), std::string::npos) << out;
  }
}

TEST_F(ConfigToolTest, ExplainsASignedDocumentAndRefusesAForeignOne) {
  const std::string signed_doc = (dir_ / "716.txt").string();
  ASSERT_EQ(Tool({"sign", kSample, signed_doc, "--key", test_key_}), 0);
  std::string fromXml, fromSigned;
  ASSERT_EQ(
      Explain({kSample, "--machine", Machine("win7-x86"), "--tryno", "716", "--ab", "7"}, fromXml),
      0);
  ASSERT_EQ(Explain({signed_doc, "--machine", Machine("win7-x86"), "--tryno", "716", "--ab", "7"},
                    fromSigned),
            0);
  EXPECT_EQ(Verdicts(fromSigned), Verdicts(fromXml));

  const std::string foreign = (dir_ / "foreign.txt").string();
  ASSERT_EQ(Tool({"sign", kSample, foreign, "--key", other_key_}), 0);
  std::string out;
  EXPECT_EQ(Explain({foreign, "--machine", Machine("win7-x86"), "--tryno", "716"}, out), 1);
  EXPECT_EQ(Explain({kSample, "--machine", Machine("win7-x86")}, out), 2);  // two trynos
}

// What an operator gets wrong: a package without md5, a rule with a leaf of
// an unknown mode, a path without a variable, an A/B value outside a range.
TEST_F(ConfigToolTest, ExplainNamesTheOperatorsMistakes) {
  const std::string xml = (dir_ / "mistakes.xml").string();
  std::ofstream(xml) << R"(<root><check>
      <item id="1" name="typo" value="1"><leaf id="1" mode="regg" name="x"/></item>
      <item id="2" name="win7" value="1"><leaf id="1" mode="osversion" versionvalue="11"/></item>
    </check><install><company id="9" version="1"><tryno id="3" version="1" Interval="0">
      <dlfile url="http://h/a.exe" moduletype="exe" downloadtype="1" path="%TEMP%\a.exe" title="no md5"/>
      <dlfile url="http://h/b.exe" md5="0123456789abcdef0123456789abcdef" moduletype="exe"
              downloadtype="1" path="%TEMP%\b.exe" title="half" abtestrange="1,50" condition="1&amp;2"/>
      <dlfile url="http://h/c.exe" md5="0123456789abcdef0123456789abcdef" moduletype="exe"
              downloadtype="1" path="C:\c.exe" title="fixed path"/>
      <dlfile url="http://h/d.exe" md5="0123456789abcdef0123456789abcdef" moduletype="exe"
              downloadtype="1" path="%TEMP%\d.exe" title="never matched"/>
    </tryno></company></install></root>)";
  std::string out;
  ASSERT_EQ(Explain({xml, "--machine", Machine("win7-x86"), "--ab", "60"}, out), 0);
  EXPECT_NE(out.find("check item 1 \"typo\" is dropped: leaf 1: unknown mode \"regg\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("dlfile 1 of the document (\"no md5\") is dropped: no md5"),
            std::string::npos);
  EXPECT_EQ(Verdicts(out),
            (std::vector<std::string>{
                "passes", "not offered: outside the A/B range",
                "the matching step stops here with 252: no built-in variable, or its value cannot "
                "be had; the detector fails and nothing is installed"}))
      << out;
  // Item 1 is absent, so only item 2 decides; with A/B 7 the package is offered.
  ASSERT_EQ(Explain({xml, "--machine", Machine("win7-x86"), "--ab", "7"}, out), 0);
  EXPECT_NE(out.find("1&2: holds [items 1=absent, 2=1]"), std::string::npos) << out;

  std::ofstream(xml, std::ios::trunc) << "<config/>";
  EXPECT_EQ(Explain({xml, "--machine", Machine("win7-x86")}, out), 1);
}

}  // namespace explain

}  // namespace
