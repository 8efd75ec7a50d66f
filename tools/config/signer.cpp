#include "signer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>

namespace configtool {

struct SigningKey {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{nullptr, EVP_PKEY_free};
};

namespace {

std::string OpensslError() {
  char buf[256] = "unknown error";
  if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ReadPem(const std::string& path, bool priv,
                                                            std::string& error) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(nullptr, EVP_PKEY_free);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return pkey;
  }
  pkey.reset(priv ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr)
                  : PEM_read_PUBKEY(f, nullptr, nullptr, nullptr));
  if (!pkey && !priv) {
    // A private key file holds the public half too.
    std::rewind(f);
    ERR_clear_error();
    pkey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  }
  std::fclose(f);
  if (!pkey) {
    error = path + ": " + OpensslError();
  } else if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
    error = path + ": not an RSA key";
    pkey.reset();
  }
  return pkey;
}

}  // namespace

std::shared_ptr<SigningKey> LoadPrivateKey(const std::string& pem_path, std::string& error) {
  auto key = std::make_shared<SigningKey>();
  key->pkey = ReadPem(pem_path, true, error);
  if (!key->pkey) return nullptr;
  return key;
}

std::optional<std::string> SignDocument(std::string_view xml, const SigningKey& key,
                                        std::string& error) {
  const size_t k = static_cast<size_t>(EVP_PKEY_get_size(key.pkey.get()));
  const size_t chunk = k - 11;
  std::string blocks;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.pkey.get(), nullptr), EVP_PKEY_CTX_free);
  // No digest: the chunk itself is padded (type 01) and raised to d.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    error = OpensslError();
    return std::nullopt;
  }
  for (size_t at = 0; at < xml.size(); at += chunk) {
    const std::string_view part = xml.substr(at, chunk);
    std::string block(k, '\0');
    size_t len = block.size();
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &len,
                      reinterpret_cast<const unsigned char*>(part.data()), part.size()) <= 0 ||
        len != k) {
      error = OpensslError();
      return std::nullopt;
    }
    blocks += block;
  }
  std::string out(4 * ((blocks.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(blocks.data()),
                                static_cast<int>(blocks.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<PublicKey> LoadPublicKey(const std::string& pem_path, std::string& error) {
  auto pkey = ReadPem(pem_path, false, error);
  if (!pkey) return std::nullopt;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  std::optional<PublicKey> key;
  if (EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n) > 0 &&
      EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_E, &e) > 0 && BN_num_bits(e) <= 32) {
    key.emplace();
    key->modulus.resize(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, key->modulus.data());
    key->exponent = static_cast<uint32_t>(BN_get_word(e));
  } else {
    error = pem_path + ": no usable public half";
  }
  BN_free(n);
  BN_free(e);
  return key;
}

}  // namespace configtool
