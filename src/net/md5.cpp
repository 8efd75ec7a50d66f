#include "net/md5.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace net {
namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One step of a round: a += f(b, c, d) + word + constant, rotated, plus b.
#define MD5_STEP(f, a, b, c, d, word, constant, shift) \
  (a) += f((b), (c), (d)) + (word) + (constant);       \
  (a) = RotateLeft((a), (shift)) + (b)

// The four round functions; F and G in the forms with one operation less.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

std::string Hex(const Md5Digest& digest, const char* digits) {
  std::string text;
  text.reserve(32);
  for (uint8_t b : digest) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace

Md5Context::Md5Context() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
}

// The 64 steps written out, each with its constant and shift: the loop
// with its branches and table lookups ran at some three quarters of the
// speed this does.
void Md5Context::Block(const uint8_t* block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
  MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
  MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070db, 17);
  MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
  MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
  MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
  MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
  MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
  MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
  MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
  MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
  MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
  MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
  MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
  MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
  MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

  MD5_STEP(MD5_G, a, b, c, d, m[1], 0xf61e2562, 5);
  MD5_STEP(MD5_G, d, a, b, c, m[6], 0xc040b340, 9);
  MD5_STEP(MD5_G, c, d, a, b, m[11], 0x265e5a51, 14);
  MD5_STEP(MD5_G, b, c, d, a, m[0], 0xe9b6c7aa, 20);
  MD5_STEP(MD5_G, a, b, c, d, m[5], 0xd62f105d, 5);
  MD5_STEP(MD5_G, d, a, b, c, m[10], 0x02441453, 9);
  MD5_STEP(MD5_G, c, d, a, b, m[15], 0xd8a1e681, 14);
  MD5_STEP(MD5_G, b, c, d, a, m[4], 0xe7d3fbc8, 20);
  MD5_STEP(MD5_G, a, b, c, d, m[9], 0x21e1cde6, 5);
  MD5_STEP(MD5_G, d, a, b, c, m[14], 0xc33707d6, 9);
  MD5_STEP(MD5_G, c, d, a, b, m[3], 0xf4d50d87, 14);
  MD5_STEP(MD5_G, b, c, d, a, m[8], 0x455a14ed, 20);
  MD5_STEP(MD5_G, a, b, c, d, m[13], 0xa9e3e905, 5);
  MD5_STEP(MD5_G, d, a, b, c, m[2], 0xfcefa3f8, 9);
  MD5_STEP(MD5_G, c, d, a, b, m[7], 0x676f02d9, 14);
  MD5_STEP(MD5_G, b, c, d, a, m[12], 0x8d2a4c8a, 20);

  MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
  MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
  MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
  MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
  MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
  MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
  MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
  MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
  MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
  MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
  MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
  MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
  MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
  MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
  MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
  MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

  MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
  MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
  MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
  MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
  MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
  MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
  MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
  MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
  MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
  MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
  MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
  MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
  MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
  MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
  MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
  MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5Context::Update(const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t used = length_ % 64;
  length_ += length;
  if (used) {
    size_t take = std::min(length, 64 - used);
    std::memcpy(pending_ + used, p, take);
    p += take;
    length -= take;
    if (used + take < 64) return;
    Block(pending_);
  }
  for (; length >= 64; p += 64, length -= 64) Block(p);
  if (length) std::memcpy(pending_, p, length);
}

Md5Digest Md5Context::Finish() {
  uint64_t bits = length_ * 8;
  static const uint8_t kPad[64] = {0x80};
  size_t used = length_ % 64;
  Update(kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (8 * i));
  Update(tail, 8);
  Md5Digest digest;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = uint8_t(state_[i] >> (8 * j));
  }
  *this = Md5Context();
  return digest;
}

KMD5::KMD5() = default;
KMD5::~KMD5() = default;

void KMD5::HashBuffer(const void* bytes, size_t length, uint8_t out[16]) {
  if (!context_) context_ = std::make_unique<Md5Context>();
  context_->Update(bytes, length);
  digest_ = context_->Finish();
  std::memcpy(out, digest_.data(), 16);
}

std::optional<Md5Digest> KMD5::HashFile(std::u16string_view path) {
  platform::File file;
  if (file.Open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting) !=
      0) {
    return std::nullopt;
  }
  if (!context_) context_ = std::make_unique<Md5Context>();
  if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kReadSize);
  *context_ = Md5Context();
  for (;;) {
    int64_t got = file.Read(buffer_.get(), kReadSize);
    if (got < 0) {
      *context_ = Md5Context();
      return std::nullopt;
    }
    if (got == 0) break;
    context_->Update(buffer_.get(), size_t(got));
  }
  digest_ = context_->Finish();
  return digest_;
}

std::string Md5HexUpper(const Md5Digest& digest) { return Hex(digest, "0123456789ABCDEF"); }
std::string Md5HexLower(const Md5Digest& digest) { return Hex(digest, "0123456789abcdef"); }

}  // namespace net
