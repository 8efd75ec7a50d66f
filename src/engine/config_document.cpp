#include "engine/config_document.h"

#include <mbedtls/bignum.h>

#include <array>
#include <vector>

namespace engine {
namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The big numbers of one recovery, freed on every way out.
class Mpi {
 public:
  Mpi() { mbedtls_mpi_init(&value_); }
  ~Mpi() { mbedtls_mpi_free(&value_); }
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
  mbedtls_mpi* get() { return &value_; }

 private:
  mbedtls_mpi value_;
};

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() < 4 || text.size() % 4 != 0) return std::nullopt;
  size_t fill = 0;
  if (text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      int v = 0;
      if (last && j >= 4 - fill) {
        if (c != '=') return std::nullopt;
      } else if ((v = Base64Value(c)) < 0) {
        return std::nullopt;
      }
      group = group << 6 | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>(group >> 16));
    if (!last || fill < 2) out.push_back(static_cast<char>(group >> 8 & 0xFF));
    if (!last || fill < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

std::optional<std::string_view> Type01Payload(std::span<const uint8_t> block) {
  if (block.size() < 11 || block[0] != 0x00 || block[1] != 0x01) return std::nullopt;
  size_t i = 2;
  while (i < block.size() && block[i] == 0xFF) ++i;
  // Eight FF at least, then the 00 that ends the padding.
  if (i - 2 < 8 || i == block.size() || block[i] != 0x00) return std::nullopt;
  ++i;
  return std::string_view(reinterpret_cast<const char*>(block.data()) + i, block.size() - i);
}

ConfigDocument DecodeConfigDocument(std::string_view body, const RsaPublicKey& key) {
  ConfigDocument result;
  auto fail = [&result](ConfigDocumentError error) {
    result.text.clear();
    result.error = error;
    return result;
  };
  if (body.empty()) return fail(ConfigDocumentError::kEmpty);
  // A key of at least 512 bits with an odd exponent above 1 and no leading
  // zero byte: anything else is a build mistake, not a document fault.
  const size_t k = key.modulus.size();
  if (k < 64 || k > MBEDTLS_MPI_MAX_SIZE || key.modulus[0] == 0 || key.exponent < 3 ||
      key.exponent % 2 == 0) {
    return fail(ConfigDocumentError::kKey);
  }
  std::optional<std::string> bytes = DecodeBase64(body);
  if (!bytes) return fail(ConfigDocumentError::kBase64);
  if (bytes->empty() || bytes->size() % k != 0) return fail(ConfigDocumentError::kBlockSize);

  Mpi n, e, s, m;
  const std::array<uint8_t, 4> exponent = {
      static_cast<uint8_t>(key.exponent >> 24), static_cast<uint8_t>(key.exponent >> 16),
      static_cast<uint8_t>(key.exponent >> 8), static_cast<uint8_t>(key.exponent)};
  if (mbedtls_mpi_read_binary(n.get(), key.modulus.data(), k) != 0 ||
      mbedtls_mpi_read_binary(e.get(), exponent.data(), exponent.size()) != 0) {
    return fail(ConfigDocumentError::kKey);
  }
  std::vector<uint8_t> block(k);
  result.text.reserve(bytes->size());
  for (size_t at = 0; at < bytes->size(); at += k) {
    const auto* signature = reinterpret_cast<const uint8_t*>(bytes->data()) + at;
    // A signature is a number below the modulus; m = s^e mod n.
    if (mbedtls_mpi_read_binary(s.get(), signature, k) != 0 ||
        mbedtls_mpi_cmp_mpi(s.get(), n.get()) >= 0 ||
        mbedtls_mpi_exp_mod(m.get(), s.get(), e.get(), n.get(), nullptr) != 0 ||
        mbedtls_mpi_write_binary(m.get(), block.data(), k) != 0) {
      return fail(ConfigDocumentError::kSignature);
    }
    std::optional<std::string_view> payload = Type01Payload(block);
    if (!payload) return fail(ConfigDocumentError::kSignature);
    result.text.append(*payload);
  }
  return result;
}

}  // namespace engine
