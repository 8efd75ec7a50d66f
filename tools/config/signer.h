// Signing side of the channel configuration document (the installer only
// reads it, src/engine/config_document.h): the XML cut into chunks of at most
// modulus length - 11 bytes, each padded as PKCS #1 v1.5 block type 01 and
// raised to the private exponent, the blocks one after another in Base64.
// OpenSSL's libcrypto does the RSA work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace configtool {

// The private key in a PEM file; `error` says why there is none.
struct SigningKey;
std::shared_ptr<SigningKey> LoadPrivateKey(const std::string& pem_path, std::string& error);

// The signed document of `xml`; nothing (with `error`) when signing fails.
std::optional<std::string> SignDocument(std::string_view xml, const SigningKey& key,
                                        std::string& error);

// The public half of a PEM file (public or private RSA key).
struct PublicKey {
  std::vector<uint8_t> modulus;  // big-endian
  uint32_t exponent = 0;
};
std::optional<PublicKey> LoadPublicKey(const std::string& pem_path, std::string& error);

}  // namespace configtool
