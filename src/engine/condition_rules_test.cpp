// Condition rules: loading the check section, item patterns, the 0/1
// expression language and whole conditions, with leaves that report a fixed
// answer and count how often they are asked.
#include "engine/condition_rules.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/fixed_leaf.h"

namespace engine {
namespace {

// Answers the element's "holds" attribute ("1" true) and counts its checks
// under its id.
class ConditionRules : public ::testing::Test {
 protected:
  // Loads `<check>` + `items` + `</check>` with fixed leaves; a leaf with
  // refuse="1" is one the factory cannot make.
  void Load(const std::string& items) {
    xml_ = "<config><check>" + items + "</check></config>";
    ASSERT_EQ(document_.Parse(xml_.c_str()), tinyxml2::XML_SUCCESS);
    const CheckLeafFactory factory =
        [this](CheckLeafKind kind, int32_t id,
               const tinyxml2::XMLElement& leaf) -> std::unique_ptr<ICheckLeaf> {
      if (leaf.BoolAttribute("refuse")) return nullptr;
      kinds_.push_back(kind);
      return std::make_unique<testsupport::FixedLeaf>(kind, id, leaf.BoolAttribute("holds"),
                                                      &checks_);
    };
    ASSERT_TRUE(rules_.LoadChecks(document_.RootElement()->FirstChildElement("check"), factory));
  }

  std::vector<int32_t> ItemIds() const {
    std::vector<int32_t> ids;
    for (const auto& item : rules_.items()) ids.push_back(item->id());
    return ids;
  }

  int Condition(const std::string& condition) {
    return CheckCondition(&rules_, condition, firstFailed_, failedPattern_);
  }

  tinyxml2::XMLDocument document_;
  std::string xml_;
  KCheckParser rules_;
  std::map<int32_t, int> checks_;
  std::vector<CheckLeafKind> kinds_;
  int32_t firstFailed_ = -1;
  std::u16string failedPattern_;
};

// A vpn leaf needs only `switch`: the shortest fixed leaf to write.
std::string Leaf(int id, bool holds) {
  return "<leaf mode=\"vpn\" switch=\"1\" id=\"" + std::to_string(id) + "\" holds=\"" +
         (holds ? "1" : "0") + "\"/>";
}

std::string Item(int id, const std::string& value, const std::string& leaves) {
  return "<item id=\"" + std::to_string(id) + "\" name=\"n\" value=\"" + value + "\">" + leaves +
         "</item>";
}

TEST(ConditionExpression, EvaluatesByPrecedenceAndRejectsMalformedText) {
  const struct {
    std::u16string_view text;
    int result;  // -1: rejected
  } cases[] = {
      {u"~1&0|1", 1},  {u"1&(0|~0)", 1}, {u"(1", -1},    {u"1", 1},      {u"0", 0},
      {u"~0", 1},      {u"~~1", 1},      {u"1|0&0", 1},  {u"0&1|1", 1},  {u"0|0", 0},
      {u"(0|1)&0", 0}, {u"~(0|0)", 1},   {u"((1))", 1},  {u"1&~0", 1},   {u"", -1},
      {u"1&", -1},     {u"&1", -1},      {u"11", -1},    {u"()", -1},    {u"1()", -1},
      {u"1)(", -1},    {u")1(", -1},     {u"2", -1},     {u"1 &0", -1},  {u"~", -1},
      {u"1|", -1},     {u"(1)(0)", -1},  {u"1)&(0", -1}, {u"(1&)0", -1}, {u"|", -1},
  };
  for (const auto& c : cases) {
    int result = -1;
    const int32_t hr = EvaluateBoolExpression(c.text, result);
    if (c.result < 0) {
      EXPECT_EQ(hr, kExpressionFail) << cf::text::ToUtf8(c.text);
    } else {
      EXPECT_EQ(hr, kExpressionOk) << cf::text::ToUtf8(c.text);
      EXPECT_EQ(result, c.result) << cf::text::ToUtf8(c.text);
    }
  }
}

TEST(ConditionExpression, NestingIsBounded) {
  auto nested = [](int depth) {
    return std::u16string(depth, u'(') + u"~0" + std::u16string(depth, u')');
  };
  int result = 0;
  EXPECT_EQ(EvaluateBoolExpression(nested(kMaxExpressionDepth), result), kExpressionOk);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(EvaluateBoolExpression(nested(kMaxExpressionDepth + 1), result), kExpressionFail);
  EXPECT_EQ(EvaluateBoolExpression(nested(100000), result), kExpressionFail);
}

TEST_F(ConditionRules, LoadingDropsMalformedItems) {
  Load(Item(1, "1", Leaf(1, true)) + "<item id=\"2\" value=\"1\"/>" +  // no name
       "<item name=\"n\" value=\"1\"/>" +                              // no id
       "<item id=\"3\" name=\"n\"/>" +                                 // no value
       Item(4, "1", "<leaf mode=\"nosuchmode\" id=\"1\"/>") +          // unknown mode
       Item(5, "1", "<leaf id=\"1\" switch=\"1\"/>") +                 // no mode
       Item(6, "1",
            "<leaf mode=\"reg\" id=\"1\" mainkey=\"hklm\" subkey=\"s\" keyname=\"k\" "
            "wow64=\"0\"/>") +                              // reg without keytype
       Item(7, "1", "<leaf mode=\"vpn\" switch=\"1\"/>") +  // leaf without id
       Item(8, "1&2",
            Leaf(1, true) + Leaf(2, true) +
                "<leaf mode=\"vpn\" id=\"3\" "
                "interval=\"1\"/>") +  // first fails
       Item(9, "1", Leaf(1, true) + "<leaf mode=\"vpn\" id=\"2\" switch=\"1\" refuse=\"1\"/>") +
       Item(10, "1 & 2", "") + Item(11, "(1&2", "") + Item(12, "1)&(2", "") + Item(13, "a", "") +
       Item(14, "(1)&~2|3", Leaf(1, true)) +
       Item(15, "1",
            "<leaf mode=\"UninstCounts\" id=\"1\" Interval=\"1\" count=\"1\" param=\"1\" "
            "switch=\"1\"/>") +
       Item(16, "1",
            "<leaf mode=\"uninstcounts\" id=\"1\" interval=\"1\" count=\"1\" "
            "param=\"1\" switch=\"1\"/>") +  // attribute names are exact
       Item(14, "", ""));
  // 12 has as many "(" as ")" and is kept; it fails only when evaluated.
  EXPECT_EQ(ItemIds(), (std::vector<int32_t>{1, 12, 14, 15, 14}));
  EXPECT_EQ(rules_.items()[0]->name(), u"n");
  EXPECT_EQ(rules_.items()[2]->value(), u"(1)&~2|3");
  EXPECT_EQ(rules_.items()[3]->leaves()[0]->kind(), CheckLeafKind::UninstCounts);
  // Loading again starts from an empty list.
  Load(Item(20, "1", ""));
  EXPECT_EQ(ItemIds(), (std::vector<int32_t>{20}));
}

TEST_F(ConditionRules, NumbersAreReadAsDecimalsThatStopAtTheRangeEnds) {
  Load("<item id=\" 7x\" name=\"n\" value=\"1\"/>" + Item(0, "1", "") +
       "<item id=\"abc\" name=\"n\" value=\"1\"/>" +
       "<item id=\"99999999999999999999\" name=\"n\" value=\"99999999999999999999\">" +
       "<leaf mode=\"vpn\" switch=\"1\" id=\"2147483647\" holds=\"0\"/></item>");
  EXPECT_EQ(ItemIds(), (std::vector<int32_t>{7, 0, 0, 2147483647}));
  std::u16string pattern;
  ASSERT_TRUE(rules_.items()[3]->BuildResultPattern(pattern));
  EXPECT_EQ(pattern, u"0");
}

TEST_F(ConditionRules, PatternsCheckEveryReferencedLeafEachTime) {
  Load(Item(1, "1&(2|~1)|9", Leaf(1, false) + Leaf(2, true) + Leaf(2, false)));
  std::u16string pattern;
  ASSERT_TRUE(rules_.items()[0]->BuildResultPattern(pattern));
  // Leaf id 9 matches nothing and adds nothing; two leaves of id 2 add two.
  EXPECT_EQ(pattern, u"0&(10|~0)|");
  EXPECT_EQ(checks_[1], 2);
  EXPECT_EQ(checks_[2], 2);
  int result = -1;
  EXPECT_FALSE(rules_.EvaluateItem(1, pattern, result));
}

TEST_F(ConditionRules, EvaluateItemTakesTheFirstItemOfItsIdThatEvaluates) {
  Load(Item(1, "1&", Leaf(1, true)) + Item(1, "1&2", Leaf(1, true) + Leaf(2, false)) +
       Item(1, "1", Leaf(1, true)) + Item(2, "1", Leaf(1, true)));
  std::u16string pattern;
  int result = -1;
  ASSERT_TRUE(rules_.EvaluateItem(1, pattern, result));
  EXPECT_EQ(pattern, u"1&0");
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(rules_.EvaluateItem(3, pattern, result));
}

TEST_F(ConditionRules, ConditionCodes) {
  Load(Item(1, "1", Leaf(1, false)) + Item(2, "1|2", Leaf(1, true) + Leaf(2, false)) +
       Item(3, "1&", Leaf(1, false)) + Item(4, "1&2", Leaf(1, true) + Leaf(2, false)));
  const struct {
    const char* condition;
    int code;
    int32_t firstFailed;
    std::u16string_view pattern;
  } cases[] = {
      {"", kConditionHolds, 0, u""},
      {"2", kConditionHolds, 0, u""},
      {"1", kConditionFalse, 1, u"0"},
      {"~1", kConditionHolds, 0, u""},
      // "~" negates the next item once, however many stand before it.
      {"~~1", kConditionHolds, 0, u""},
      {"~~2", kConditionFalse, 2, u"1or0"},
      {"1&2", kConditionFalse, 1, u"0"},
      {"1|2", kConditionHolds, 1, u"0"},
      {"2&4", kConditionFalse, 4, u"1and0"},
      {"4|1", kConditionFalse, 4, u"1and0"},
      {"~2|4", kConditionFalse, 2, u"1or0"},
      // Items that cannot be evaluated, or do not exist, count as true.
      {"3", kConditionHolds, 0, u""},
      {"~3", kConditionHolds, 0, u""},
      {"5", kConditionHolds, 0, u""},
      {"~5", kConditionHolds, 0, u""},
      // "~" before a group negates the group's first item, which keeps its
      // attribution when it fails.
      {"~(1&2)", kConditionHolds, 0, u""},
      {"~(2|5)", kConditionHolds, 2, u"1or0"},
      {"~(2&4)", kConditionFalse, 2, u"1or0"},
      {"1 & 2", kConditionBadCharacter, 1, u"0"},
      {" 2", kConditionBadCharacter, 0, u""},
      {"2&a", kConditionBadCharacter, 0, u""},
      {"2\xc3\xa9", kConditionBadCharacter, 0, u""},
      {"2&", kConditionMalformed, 0, u""},
      {"(2", kConditionMalformed, 0, u""},
      {"2)(", kConditionMalformed, 0, u""},
      {"25", kConditionHolds, 0, u""},
      {"99999999999999999999", kConditionHolds, 0, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Condition(c.condition), c.code) << c.condition;
    EXPECT_EQ(firstFailed_, c.firstFailed) << c.condition;
    EXPECT_EQ(failedPattern_, c.pattern) << c.condition;
  }
}

TEST_F(ConditionRules, EveryItemOfAConditionIsEvaluatedAfterAFalseOne) {
  Load(Item(1, "1", Leaf(1, false)) + Item(2, "2", Leaf(2, true)) + Item(3, "3&3", Leaf(3, false)));
  EXPECT_EQ(Condition("1&2&3"), kConditionFalse);
  EXPECT_EQ(firstFailed_, 1);
  EXPECT_EQ(failedPattern_, u"0");
  EXPECT_EQ(checks_, (std::map<int32_t, int>{{1, 1}, {2, 1}, {3, 2}}));
  EXPECT_EQ(Condition("2&3"), kConditionFalse);
  EXPECT_EQ(firstFailed_, 3);
  EXPECT_EQ(failedPattern_, u"0and0");
}

TEST(ConditionRulesWithoutParser, ConditionWithoutRulesIs201) {
  int32_t firstFailed = -1;
  std::u16string pattern = u"x";
  EXPECT_EQ(CheckCondition(nullptr, "1", firstFailed, pattern), kConditionNoRules);
  EXPECT_EQ(CheckCondition(nullptr, "", firstFailed, pattern), kConditionNoRules);
  KCheckParser rules;
  EXPECT_FALSE(rules.LoadChecks(nullptr, {}));
  EXPECT_EQ(CheckCondition(&rules, "1", firstFailed, pattern), kConditionHolds);
}

TEST(ConditionLeafModes, ModesAreMatchedWithoutCase) {
  EXPECT_EQ(CheckLeafKindFromMode(u"KernelObject"), CheckLeafKind::KernelObject);
  EXPECT_EQ(CheckLeafKindFromMode(u"VMVARE"), CheckLeafKind::VmVare);
  EXPECT_EQ(CheckLeafKindFromMode(u"uninstcountandtime"), CheckLeafKind::UninstCountAndTime);
  EXPECT_FALSE(CheckLeafKindFromMode(u"vmware").has_value());
  EXPECT_FALSE(CheckLeafKindFromMode(u"").has_value());
}

}  // namespace
}  // namespace engine
