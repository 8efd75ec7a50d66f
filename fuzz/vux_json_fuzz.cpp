// Feeds arbitrary input to the JSON reader, once decoded as UTF-8 and once
// taken as raw UTF-16 units, and checks that whatever it accepts is written
// back as text that reads to the same tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "common/vux_json.h"
#include "fuzz_require.h"

namespace {

using cf::VuxJson::Document;

using fuzzsupport::Require;

// Text written from a parsed tree must read back to the same compact text.
// The one exception the format itself makes: the writer spells U+0000 as
// \u0000, which the reader refuses on purpose.
void RequireRereads(const std::u16string& text, const std::u16string& compact) {
  Document again;
  if (!again.Parse(text)) {
    Require(again.error().code == cf::VuxJson::kErrorBadEscape);
    Require(compact.find(u"\\u0000") != std::u16string::npos);
    return;
  }
  Require(again.ToText() == compact);
}

void Check(std::u16string_view text) {
  Document doc;
  if (!doc.Parse(text)) {
    Require(doc.root() == nullptr && doc.ToText().empty());
    Require(doc.error().code > 0 && doc.error().line >= 1 && doc.error().column >= 1);
    return;
  }
  Require(doc.error().code == 0 && doc.error().line == -1);
  const std::u16string written = doc.ToText();
  RequireRereads(written, written);
  std::u16string pretty;
  doc.root()->WriteTo(pretty, true, 0, 2);
  RequireRereads(pretty, written);

  // Editing through handles: replace the first element or a member in place
  // and build a nested member; the result must still be well formed.
  if (doc.Size() > 0) doc.At(0).SetString(u"x");
  doc.Member(u"k").Member(u"n").SetInt(1);
  const std::u16string edited = doc.ToText();
  RequireRereads(edited, edited);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(cf::text::FromUtf8(bytes));

  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  Check(units);
  return 0;
}
