#include "engine/config_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace engine {
namespace {

std::string ReadFixture(std::string_view name) {
  std::ifstream in(testsupport::FixturePath(std::string("config/") + std::string(name)),
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

// The test key as the openssl tool printed its modulus.
class ConfigDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string hex = ReadFixture("test-key.hex");
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    ASSERT_EQ(hex.size(), 256u);
    for (size_t i = 0; i < hex.size(); i += 2) {
      modulus_.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    key_ = {modulus_, 65537};
  }

  ConfigDocument Decode(std::string_view body) const { return DecodeConfigDocument(body, key_); }

  std::vector<uint8_t> modulus_;
  RsaPublicKey key_;
};

TEST_F(ConfigDocumentTest, DecodesADocumentSignedByTheOpensslTool) {
  const std::string body = ReadFixture("channel.txt");
  ASSERT_EQ(body.size() % 4, 0u);
  const ConfigDocument doc = Decode(body);
  EXPECT_EQ(doc.error, ConfigDocumentError::kNone);
  EXPECT_EQ(doc.text, ReadFixture("channel.xml"));
  // Seven blocks, the last one short: every block carries its own length.
  EXPECT_EQ(DecodeBase64(body)->size(), 7u * 128u);
}

TEST_F(ConfigDocumentTest, TheBuiltInKeyIsTheTestKeyUnlessADeploymentKeyWasGiven) {
  const RsaPublicKey built_in = ConfigPublicKey();
  ASSERT_EQ(built_in.modulus.size(), 128u);
  if (!std::equal(built_in.modulus.begin(), built_in.modulus.end(), modulus_.begin(),
                  modulus_.end())) {
    GTEST_SKIP() << "built with a deployment key";
  }
  EXPECT_EQ(DecodeConfigDocument(ReadFixture("channel.txt")).text, ReadFixture("channel.xml"));
}

TEST_F(ConfigDocumentTest, AHandPaddedBlockWithEightFfDecodes) {
  // The control for the malformed blocks below: the same raw signing, right padding.
  const ConfigDocument doc = Decode(ReadFixture("raw-good.txt"));
  EXPECT_EQ(doc.error, ConfigDocumentError::kNone);
  EXPECT_EQ(doc.text, std::string(117, 'x'));
}

TEST_F(ConfigDocumentTest, RejectsWhatIsNotASoundDocument) {
  const std::string good = ReadFixture("channel.txt");
  const std::string bytes = *DecodeBase64(good);

  std::string corrupted = bytes;
  corrupted[3 * 128 + 40] ^= 0x01;  // one bit of the fourth of seven blocks
  std::string last_cut = bytes.substr(0, bytes.size() - 128);
  std::string swapped_tail = bytes.substr(0, bytes.size() - 1) + '\x00';
  std::string above_modulus = bytes;
  std::fill(above_modulus.begin(), above_modulus.begin() + 128, '\xFF');

  const struct {
    const char* name;
    std::string body;
    ConfigDocumentError error;
  } cases[] = {
      {"empty", "", ConfigDocumentError::kEmpty},
      {"shorter than 4", "QQ=", ConfigDocumentError::kBase64},
      {"length not a multiple of 4", good.substr(0, good.size() - 1), ConfigDocumentError::kBase64},
      {"trailing line break", good + "\n", ConfigDocumentError::kBase64},
      {"foreign character", "QUJD" + std::string("QU*D") + good.substr(8),
       ConfigDocumentError::kBase64},
      {"fill inside", "QQ==" + good.substr(4), ConfigDocumentError::kBase64},
      {"decoded length not a multiple of 128", EncodeBase64(bytes.substr(0, 127)),
       ConfigDocumentError::kBlockSize},
      {"one corrupted block", EncodeBase64(corrupted), ConfigDocumentError::kSignature},
      {"last byte changed", EncodeBase64(swapped_tail), ConfigDocumentError::kSignature},
      {"block not below the modulus", EncodeBase64(above_modulus), ConfigDocumentError::kSignature},
      {"signed with another key", ReadFixture("other-key.txt"), ConfigDocumentError::kSignature},
      {"seven FF", ReadFixture("short-pad.txt"), ConfigDocumentError::kSignature},
      {"block type 02", ReadFixture("type2.txt"), ConfigDocumentError::kSignature},
  };
  for (const auto& c : cases) {
    const ConfigDocument doc = Decode(c.body);
    EXPECT_EQ(doc.error, c.error) << c.name;
    EXPECT_TRUE(doc.text.empty()) << c.name;
  }
  // A whole block less is still a well-formed document of six signed blocks:
  // blocks are signed one by one (the parser then sees cut XML).
  EXPECT_EQ(Decode(EncodeBase64(last_cut)).error, ConfigDocumentError::kNone);
}

TEST(ConfigDocumentBase64, DecodesTheStandardAlphabetWithFill) {
  EXPECT_EQ(DecodeBase64("QQ=="), "A");
  EXPECT_EQ(DecodeBase64("QUI="), "AB");
  EXPECT_EQ(DecodeBase64("QUJD"), "ABC");
  EXPECT_EQ(DecodeBase64("+/+/"), std::string("\xFB\xFF\xBF", 3));
  EXPECT_FALSE(DecodeBase64("Q==="));
  EXPECT_FALSE(DecodeBase64("-_-_"));  // the URL alphabet is not taken
  EXPECT_FALSE(DecodeBase64("QUJD QUJD"));
}

TEST(ConfigDocumentPadding, OnlyTheStrictTypeOneFormPasses) {
  auto block = [](std::initializer_list<uint8_t> head) {
    std::vector<uint8_t> b(head);
    b.resize(128, 'x');
    return b;
  };
  const uint8_t ff = 0xFF;
  EXPECT_EQ(Type01Payload(block({0, 1, ff, ff, ff, ff, ff, ff, ff, ff, 0}))->size(), 117u);
  // All FF up to the separator just before the last byte: a one-byte payload.
  std::vector<uint8_t> longest(128, 0xFF);
  longest[0] = 0, longest[1] = 1, longest[126] = 0, longest[127] = 'z';
  EXPECT_EQ(Type01Payload(longest), "z");
  // An empty payload is a valid form.
  longest[126] = 0xFF, longest[127] = 0;
  EXPECT_EQ(Type01Payload(longest), "");

  EXPECT_FALSE(Type01Payload(block({0, 1, ff, ff, ff, ff, ff, ff, ff, 0})));      // seven FF
  EXPECT_FALSE(Type01Payload(block({0, 2, ff, ff, ff, ff, ff, ff, ff, ff, 0})));  // type 02
  EXPECT_FALSE(Type01Payload(block({1, 1, ff, ff, ff, ff, ff, ff, ff, ff, 0})));  // no leading 00
  EXPECT_FALSE(Type01Payload(block({0, 1, ff, ff, ff, ff, ff, ff, ff, ff, 1})));  // no separator
  EXPECT_FALSE(Type01Payload(block({0, 1, ff, ff, ff, ff, 7, ff, ff, ff, ff, 0})));  // not all FF
  EXPECT_FALSE(Type01Payload(std::vector<uint8_t>(128, 0xFF)));
}

}  // namespace
}  // namespace engine
