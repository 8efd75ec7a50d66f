#include "net/md5.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace net {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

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

void Md5Context::Block(const uint8_t* block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
    a = next;
  }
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
  if (file.Open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting) != 0) {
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
