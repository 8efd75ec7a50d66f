// zentrel-config as an operator runs it: it signs a channel XML exactly as the
// openssl tool does, and verify/decode refuse a document with a bad block.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace
