// The signed channel configuration as the configuration server sends it:
// Base64 text of RSA blocks, each block the length of the modulus (128 bytes
// for a 1024-bit key) and recovered with the program's public key, padded as
// PKCS #1 v1.5 block type 01 (00 01, at least eight FF, 00, then up to
// modulus length - 11 bytes of the document). The payloads in block order
// make the document's XML text.
//
// Blocks are signed one by one, so a block cut out of another document
// signed with the same key passes here; the document as a whole has no
// signature of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// An RSA public key: the modulus as big-endian bytes and the public exponent.
struct RsaPublicKey {
  std::span<const uint8_t> modulus;
  uint32_t exponent = 0;
};

// The key the configuration is signed for, set when the program is built.
RsaPublicKey ConfigPublicKey();

enum class ConfigDocumentError {
  kNone,
  kEmpty,      // no text at all
  kBase64,     // not Base64: length below 4 or not a multiple of 4, or a foreign character
  kBlockSize,  // the decoded length is not a multiple of the block length
  kSignature,  // a block is not the key's signature of a type-01 padded payload
  kKey,        // the key itself is unusable
};

struct ConfigDocument {
  std::string text;  // the document's XML; empty unless error is kNone
  ConfigDocumentError error = ConfigDocumentError::kNone;
};

// Decodes a signed document. Any block that fails recovery rejects the whole
// document: a shortened document must never pass for a complete one.
ConfigDocument DecodeConfigDocument(std::string_view body, const RsaPublicKey& key);
inline ConfigDocument DecodeConfigDocument(std::string_view body) {
  return DecodeConfigDocument(body, ConfigPublicKey());
}

// Standard Base64 ('+', '/', '=' as fill, no line breaks or spaces). Nothing
// when the text is shorter than 4 characters, not a multiple of 4 long, or
// holds anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

// The payload of one recovered block (exactly the modulus length): 00 01, at
// least eight FF, 00, then the payload. Nothing for any other form.
std::optional<std::string_view> Type01Payload(std::span<const uint8_t> block);

}  // namespace engine
