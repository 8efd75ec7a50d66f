#include "net/md5.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch.h"

namespace net {
namespace {

std::string HexOfBuffer(std::string_view text) {
  KMD5 md5;
  uint8_t out[16];
  md5.HashBuffer(text.data(), text.size(), out);
  Md5Digest digest;
  std::copy(out, out + 16, digest.begin());
  return Md5HexLower(digest);
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexOfBuffer(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, PaddingBoundariesAgreeWithPiecewiseUpdates) {
  // 55, 56 and 64 bytes put the length into the same or the next block; the
  // digest must not depend on how the bytes were fed.
  for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::string text(n, 'x');
    for (size_t i = 0; i < n; ++i) text[i] = char('a' + i % 26);
    Md5Context pieces;
    for (size_t i = 0; i < n; i += 7) pieces.Update(text.data() + i, std::min<size_t>(7, n - i));
    EXPECT_EQ(Md5HexLower(pieces.Finish()), HexOfBuffer(text)) << n;
  }
}

TEST(Md5, DigestTexts) {
  Md5Digest d{};
  d[0] = 0xAB;
  d[15] = 0x0c;
  EXPECT_EQ(Md5HexUpper(d), "AB00000000000000000000000000000C");
  EXPECT_EQ(Md5HexLower(d), "ab00000000000000000000000000000c");
}

TEST(Md5, FileOfSeveralMegabytesMatchesMd5sum) {
  const std::string host = testsupport::FixturePath("md5/big.bin");
  std::ifstream sum(testsupport::FixturePath("md5/big.md5"));
  std::string expected;
  sum >> expected;
  ASSERT_EQ(expected.size(), 32u);

  std::ifstream in(host, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  testsupport::Scratch scratch;
  std::u16string path = scratch.WriteFile(u"big.bin", bytes.str());

  KMD5 md5;
  auto digest = md5.HashFile(path);
  ASSERT_TRUE(digest);
  EXPECT_EQ(Md5HexLower(*digest), expected);
  EXPECT_EQ(md5.digest(), *digest);
  // The same object hashes a second file from a fresh start.
  EXPECT_EQ(Md5HexLower(*md5.HashFile(scratch.WriteFile(u"abc.txt", "abc"))),
            "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, MissingFileGivesNothing) {
  testsupport::Scratch scratch;
  KMD5 md5;
  EXPECT_FALSE(md5.HashFile(scratch.Path(u"absent.bin")));
  EXPECT_FALSE(md5.HashFile(scratch.dir()));  // a folder is no file
}

}  // namespace
}  // namespace net
