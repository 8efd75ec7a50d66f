// Feeds arbitrary bytes to the readers of the city services' answers: as
// they arrive (the city-id JSON and the city-info frame), and once more as the
// text of a city-info answer behind a sound frame, so that they reach the
// unscrambling and the conversion. Also: the request packet is always 28
// bytes whatever the identifier, and scrambling twice gives the bytes back.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_machine.h"
#include "fuzz_require.h"
#include "telemetry/city_lookup.h"

using fuzzsupport::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace telemetry;

  detail::ParseCityIdAnswer(bytes);
  std::u16string city = u"unchanged";
  if (!detail::ReadCityAnswer(bytes, &city)) Require(city == u"unchanged");

  Require(ScrambleCityBytes(ScrambleCityBytes(bytes)) == bytes);
  Require(detail::BuildCityPacket(cf::text::FromUtf8(bytes)).size() == 28);

  // The same bytes as the text of an answer with a sound frame.
  const std::string body = ScrambleCityBytes(bytes);
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  std::string framed(2, '\0');
  for (int i = 0; i < 4; ++i) framed.push_back(static_cast<char>(crc >> (8 * i)));
  framed += body;
  std::u16string text;
  const bool ok = detail::ReadCityAnswer(framed, &text);
  if (!bytes.empty()) {
    std::string_view shown = bytes.substr(0, bytes.find('\0'));
    const std::u16string expected = cf::text::FromUtf8(shown);
    const bool error_text =
        expected.size() >= 2 && (expected[0] == u'1' || expected[0] == u'2') && expected[1] == u'#';
    Require(ok == !error_text);
    if (ok) Require(text == expected);
  }
  return 0;
}
