// Feeds arbitrary bytes to the check of the collector's answer: once as they
// arrive, and once as the text of an answer with a sound header, so that they
// reach the code-page conversion and the INI reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_machine.h"
#include "fuzz_require.h"
#include "platform/codepage.h"
#include "telemetry/install_report.h"

namespace {

using fuzzsupport::Require;

uint16_t LengthField(std::string_view answer) {
  return static_cast<uint16_t>(static_cast<uint8_t>(answer[0]) |
                               (static_cast<uint8_t>(answer[1]) << 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::u16string text = u"stale";
  if (telemetry::CheckAnswer(bytes, &text)) {
    Require(size > telemetry::kAnswerHeaderSize && LengthField(bytes) == size && bytes[2] == 2);
  }
  // The text is given only behind a sound header, which needs a body.
  if (size <= telemetry::kAnswerHeaderSize) Require(text.empty());

  // A framed answer longer than the length field can tell never passes.
  if (telemetry::kAnswerHeaderSize + size > 0xFFFF) {
    Require(!telemetry::CheckAnswer(telemetry::FrameAnswer(bytes)));
    return 0;
  }
  std::string framed = telemetry::FrameAnswer(bytes);
  Require(framed.size() == telemetry::kAnswerHeaderSize + size);
  const bool accepted = telemetry::CheckAnswer(framed, &text);
  Require(text == (size == 0 ? std::u16string() : platform::FromAnsi(bytes)));
  if (accepted) {
    const std::u16string lower = cf::text::ToLower(text);
    Require(lower.find(u'[') != std::u16string::npos);
    Require(lower.find(u"common") != std::u16string::npos);
    Require(lower.find(u"result") != std::u16string::npos);
  }
  // Any change to the header's CRC fails the answer.
  if (size > 0) {
    framed[3] = static_cast<char>(framed[3] ^ 0x01);
    Require(!telemetry::CheckAnswer(framed));
  }
  return 0;
}
