// Feeds arbitrary text to the 0/1 expression reader and, as a condition, to
// the condition check over a small fixed set of rules. Whatever the expression
// reader accepts must keep its value inside parentheses, flip under "~(...)"
// and be unchanged by "&1" and "|0".
#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/condition_rules.h"
#include "fuzz_require.h"
#include "support/fixed_leaf.h"

namespace {

using engine::CheckLeafKind;
using engine::ICheckLeaf;

using fuzzsupport::Require;

const engine::KCheckParser& Rules() {
  static const std::unique_ptr<engine::KCheckParser> rules = [] {
    auto parsed = std::make_unique<engine::KCheckParser>();
    tinyxml2::XMLDocument document;
    const char* xml =
        "<check>"
        "<item id='1' name='a' value='1&amp;~2'>"
        "<leaf mode='vpn' switch='1' id='1' holds='1'/><leaf mode='vpn' switch='1' id='2'/></item>"
        "<item id='2' name='b' value='1|(2&amp;3)'><leaf mode='vpn' switch='1' id='2'/></item>"
        "<item id='3' name='c' value='1&amp;'><leaf mode='vpn' switch='1' id='1'/></item>"
        "<item id='3' name='d' value='1&amp;1'><leaf mode='vpn' switch='1' id='1'/></item>"
        "<item id='12' name='e' value='~1'><leaf mode='vpn' switch='1' id='1' holds='1'/></item>"
        "</check>";
    if (document.Parse(xml) != tinyxml2::XML_SUCCESS) std::abort();
    parsed->LoadChecks(document.RootElement(), testsupport::FixedLeaves());
    if (parsed->items().size() != 5) std::abort();
    return parsed;
  }();
  return *rules;
}

bool OnlyConditionCharacters(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '&' || c == '(' || c == ')' || c == '|' || c == '~'))
      return false;
  return true;
}

void CheckExpression(std::u16string_view text) {
  int result = -1;
  if (engine::EvaluateBoolExpression(text, result) != engine::kExpressionOk) return;
  Require(result == 0 || result == 1);
  Require(!text.empty());
  for (char16_t c : text)
    Require(c == u'0' || c == u'1' || c == u'&' || c == u'|' || c == u'~' || c == u'(' ||
            c == u')');
  const std::u16string whole(text);
  int again = -1;
  Require(engine::EvaluateBoolExpression(whole + u"&1", again) == engine::kExpressionOk &&
          again == result);
  Require(engine::EvaluateBoolExpression(whole + u"|0", again) == engine::kExpressionOk &&
          again == result);
  // Wrapping adds a level, which the depth bound may refuse.
  if (engine::EvaluateBoolExpression(u"(" + whole + u")", again) == engine::kExpressionOk)
    Require(again == result);
  if (engine::EvaluateBoolExpression(u"~(" + whole + u")", again) == engine::kExpressionOk)
    Require(again == 1 - result);
}

void CheckConditionText(std::string_view condition) {
  int32_t firstFailed = -1;
  std::u16string pattern = u"x";
  const int code = engine::CheckCondition(&Rules(), condition, firstFailed, pattern);
  Require(code == engine::kConditionHolds || code == engine::kConditionFalse ||
          code == engine::kConditionMalformed || code == engine::kConditionBadCharacter);
  if (code != engine::kConditionBadCharacter) Require(OnlyConditionCharacters(condition));
  if (condition.empty()) Require(code == engine::kConditionHolds);
  // Item 3 (its second definition) and item 12 are false, item 1 true; item 2
  // cannot be evaluated and counts as true even when negated.
  if (firstFailed == 0) {
    Require(pattern.empty());
  } else {
    Require((firstFailed == 1 && pattern == u"1and~0") ||
            (firstFailed == 3 && pattern == u"0and0") || (firstFailed == 12 && pattern == u"~1"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text;
  for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  CheckExpression(text);
  CheckConditionText(bytes);
  return 0;
}
