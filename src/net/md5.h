// MD5 digests (RFC 1321): machine identifiers and file checks. Callers make
// the digest texts ("%02X" per byte for did and process images, "%02x" for
// idex).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

using Md5Digest = std::array<uint8_t, 16>;

// The running state of one MD5 computation.
class Md5Context {
 public:
  Md5Context();
  void Update(const void* bytes, size_t length);
  Md5Digest Finish();  // the context starts over afterwards

 private:
  void Block(const uint8_t* block);
  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes fed so far
  uint8_t pending_[64];
};

class KMD5 {
 public:
  // How much HashFile reads at a time: the digest is the same for any size,
  // and a package of tens of megabytes is read at the disk's pace only in
  // large pieces.
  static constexpr size_t kReadSize = 64 * 1024;

  KMD5();
  virtual ~KMD5();

  void HashBuffer(const void* bytes, size_t length, uint8_t out[16]);
  // The digest of a file's bytes, or nothing when the file cannot be opened
  // or read.
  std::optional<Md5Digest> HashFile(std::u16string_view path);
  // The last digest made.
  const Md5Digest& digest() const { return digest_; }

 private:
  Md5Digest digest_{};
  std::unique_ptr<Md5Context> context_;  // created on first use
  std::unique_ptr<uint8_t[]> buffer_;    // kReadSize bytes, on first use
};

// Digest texts: two hexadecimal digits per byte.
std::string Md5HexUpper(const Md5Digest& digest);
std::string Md5HexLower(const Md5Digest& digest);

}  // namespace net
