// Feeds arbitrary text to the decoder of the signed channel configuration
// (with the key built into the program), and the same bytes once more as a
// recovered block to the type-01 check, since the fuzzer cannot forge blocks
// that the key recovers. Checks: a decoded document comes only with no
// error, the Base64 length arithmetic, and a payload is the tail of a block
// that starts 00 01 with at least eight FF.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "engine/config_document.h"
#include "fuzz_require.h"

using fuzzsupport::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const engine::ConfigDocument doc = engine::DecodeConfigDocument(text);
  Require(doc.error == engine::ConfigDocumentError::kNone || doc.text.empty());
  if (doc.error == engine::ConfigDocumentError::kNone) Require(!text.empty());

  if (auto bytes = engine::DecodeBase64(text)) {
    size_t fill = 0;
    while (fill < 2 && text[text.size() - 1 - fill] == '=') ++fill;
    Require(bytes->size() == text.size() / 4 * 3 - fill);
  }

  if (size >= 128) {
    const std::span<const uint8_t> block(data, 128);
    if (auto payload = engine::Type01Payload(block)) {
      Require(block[0] == 0 && block[1] == 1 && payload->size() <= 128 - 11);
      Require(payload->data() + payload->size() == reinterpret_cast<const char*>(data) + 128);
      Require(block[128 - payload->size() - 1] == 0);
    }
  }
  return 0;
}
