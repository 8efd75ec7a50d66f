#include "common/vux_json.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace cf::VuxJson {
namespace {

std::string Narrow(std::u16string_view text) { return cf::text::ToUtf8(text); }

TEST(VuxJsonTest, RootKinds) {
  struct Case {
    std::u16string text;
    int type;
    std::u16string written;
  };
  const Case cases[] = {
      {u"true", kTypeBool, u"true"},
      {u" false ", kTypeBool, u"false"},
      {u"42", kTypeLongLong, u"42"},
      {u"-9223372036854775808", kTypeLongLong, u"-9223372036854775808"},
      {u"\"text\"", kTypeString, u"\"text\""},
      {u"[]", kTypeArray, u"[]"},
      {u"[1, \"a\", [null, true], {}]", kTypeArray, u"[1,\"a\",[null,true],{}]"},
      {u"\n{ \"b\" : [ ] , \"a\":-7 }", kTypeObject, u"{\"a\":-7,\"b\":[]}"},
      // Text after the root is not looked at.
      {u"1.5", kTypeLongLong, u"1"},
      {u"truex", kTypeBool, u"true"},
      {u"[1] ]", kTypeArray, u"[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Document doc;
    ASSERT_TRUE(doc.Parse(c.text));
    EXPECT_EQ(doc.Type(), c.type);
    EXPECT_EQ(doc.ToText(), c.written);
    EXPECT_EQ(doc.error().code, 0);
    EXPECT_EQ(doc.error().line, -1);
    EXPECT_EQ(doc.error().column, -1);
  }
}

// Errors carry the code of the first fault and its 1-based line and column.
TEST(VuxJsonTest, ParseErrors) {
  struct Case {
    std::u16string text;
    int code;
    int line;
    int column;
  };
  const Case cases[] = {
      {u"-", kErrorMinusAtEnd, 1, 2},
      {u"[1, -", kErrorMinusAtEnd, 1, 6},
      {u"\"abc", kErrorStringUnterminated, 1, 5},
      {u"\n\"ab\ncd", kErrorStringUnterminated, 3, 3},
      {u"[\"ab\\", kErrorStringUnterminated, 1, 6},
      {u"[1.5]", kErrorSeparatorExpected, 1, 3},
      {u"[1,\n 2 3]", kErrorSeparatorExpected, 2, 4},
      {u"[1", kErrorSeparatorExpected, 1, 3},
      {u"{\"a\":1 \"b\":2}", kErrorSeparatorExpected, 1, 8},
      {u"{\"a\" 1}", kErrorColonExpected, 1, 6},
      {u"{a:1}", kErrorStringExpected, 1, 2},
      {u"{\"a\":1,}", kErrorStringExpected, 1, 8},
      {u"[\"\\x\"]", kErrorBadEscape, 1, 3},
      {u"[\"ok\\u0000\"]", kErrorBadEscape, 1, 5},
      {u"[\"\\u12g4\"]", kErrorBadEscape, 1, 3},
      {u"[1,]", kErrorBadValue, 1, 4},
      {u"[nul]", kErrorBadValue, 1, 2},
      {u"[-a]", kErrorBadValue, 1, 2},
      {u"{\"a\":}", kErrorBadValue, 1, 6},
      {u"[9223372036854775808]", kErrorBadValue, 1, 20},
      {u"-9223372036854775809", kErrorBadValue, 1, 20},
      // Nothing starts a value: the object attempt, which comes last, reports.
      {u"", kErrorObjectExpected, 1, 1},
      {u"  x", kErrorObjectExpected, 1, 3},
      {u"null", kErrorObjectExpected, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Document doc;
    EXPECT_FALSE(doc.Parse(c.text));
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_EQ(doc.root(), nullptr);
    EXPECT_EQ(doc.error().code, c.code);
    EXPECT_EQ(doc.error().line, c.line);
    EXPECT_EQ(doc.error().column, c.column);
  }
}

TEST(VuxJsonTest, MinusFollowedByLetterFails) {
  Document doc;
  EXPECT_FALSE(doc.Parse(u"-a"));
  EXPECT_NE(doc.error().code, 0);
}

TEST(VuxJsonTest, FailedParseDropsEarlierRoot) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":1}"));
  EXPECT_FALSE(doc.Parse(u"{"));
  EXPECT_EQ(doc.root(), nullptr);
  EXPECT_EQ(doc.ToText(), u"");
  ASSERT_TRUE(doc.Parse(u"[2]"));
  EXPECT_EQ(doc.error().code, 0);
  EXPECT_EQ(doc.ToText(), u"[2]");
}

TEST(VuxJsonTest, NestingIsBounded) {
  const auto nested = [](int depth) {
    return std::u16string(depth, u'[') + std::u16string(depth, u']');
  };
  Document doc;
  EXPECT_TRUE(doc.Parse(nested(kMaxDepth)));
  EXPECT_FALSE(doc.Parse(nested(kMaxDepth + 1)));
  EXPECT_EQ(doc.error().code, kErrorBadValue);
  EXPECT_EQ(doc.error().column, kMaxDepth + 1);
  // Far deeper than any stack would take by recursion.
  EXPECT_FALSE(doc.Parse(std::u16string(1'000'000, u'[')));
  EXPECT_FALSE(doc.Parse(u"{\"a\":" + nested(kMaxDepth) + u"}"));
}

TEST(VuxJsonTest, LaterDuplicateMemberWins) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":1,\"b\":true,\"a\":\"two\"}"));
  EXPECT_EQ(doc.Member(u"a").GetString(), u"two");
  EXPECT_EQ(doc.ToText(), u"{\"a\":\"two\",\"b\":true}");
}

TEST(VuxJsonTest, StringEscapesRead) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"\"q\\\" s\\/ b\\\\ \\b\\f\\n\\r\\t \\u00E9\\u4e2d\\uD83D\\ude00\""));
  EXPECT_EQ(doc.GetString(), u"q\" s/ b\\ \b\f\n\r\t \u00e9\u4e2d\U0001F600");
}

TEST(VuxJsonTest, WriterEscapes) {
  struct Case {
    std::u16string text;
    std::u16string written;
  };
  const Case cases[] = {
      {u"\t\u00e9", u"\"\\t\\u00e9\""},
      {u"\u4e2d\u6587", u"\"\u4e2d\u6587\""},
      {u"a/b\"c\\d", u"\"a\\/b\\\"c\\\\d\""},
      {u"\b\f\n\r", u"\"\\b\\f\\n\\r\""},
      {std::u16string(1, u'\0') + u"\x1f\x7f\u00ff\u0100",
       u"\"\\u0000\\u001f\\u007f\\u00ff\u0100\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.written));
    Document doc;
    doc.Member(u"s").SetString(c.text);
    EXPECT_EQ(doc.ToText(), u"{\"s\":" + c.written + u"}");
  }
}

TEST(VuxJsonTest, BuiltObjectIsWrittenInNameOrder) {
  Document doc;
  doc.Member(u"zeta").SetInt(1);
  doc.Member(u"alpha").SetInt(0);
  // Ordinal order: upper case sorts before lower case.
  doc.Member(u"Beta").SetInt(-5);
  EXPECT_EQ(doc.ToText(), u"{\"Beta\":-5,\"alpha\":0,\"zeta\":1}");
  EXPECT_EQ(doc.Member(u"alpha").Type(), kTypeLong);
  EXPECT_EQ(doc.Member(u"zeta").GetInt64(), 1);
}

TEST(VuxJsonTest, MemberCreatesAndReplaces) {
  Document doc;
  EXPECT_FALSE(doc.HasMember(u"a"));
  Handle a = doc.Member(u"a");
  EXPECT_TRUE(a.IsNull());
  EXPECT_TRUE(doc.HasMember(u"a"));
  EXPECT_EQ(doc.ToText(), u"{\"a\":null}");

  // A value of another kind with a parent turns into an object on the way.
  doc.Member(u"a").SetInt(3);
  doc.Member(u"a").Member(u"b").Member(u"c").SetString(u"x");
  EXPECT_EQ(doc.ToText(), u"{\"a\":{\"b\":{\"c\":\"x\"}}}");

  // Array elements are replaced in place.
  ASSERT_TRUE(doc.Parse(u"[1,2,3]"));
  EXPECT_EQ(doc.Size(), 3u);
  doc.At(1).SetString(u"two");
  doc.At(2).Member(u"k").SetInt(0);
  EXPECT_EQ(doc.ToText(), u"[1,\"two\",{\"k\":0}]");
  EXPECT_TRUE(doc.At(3).IsEmpty());

  // A root of another kind has no parent to be replaced in.
  EXPECT_TRUE(doc.Member(u"x").IsEmpty());
  EXPECT_FALSE(doc.HasMember(u"x"));
}

TEST(VuxJsonTest, SettersOnAValueItself) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":[true]}"));
  Value* element = doc.Member(u"a").At(0).value();
  ASSERT_NE(element, nullptr);
  element->SetInt(7);  // destroys the element it was called on
  EXPECT_EQ(doc.ToText(), u"{\"a\":[7]}");
}

TEST(VuxJsonTest, GettersOfTheWrongKindGiveNothing) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"s\":\"t\",\"n\":5,\"b\":false}"));
  EXPECT_EQ(doc.Member(u"s").GetString(), u"t");
  EXPECT_EQ(doc.Member(u"s").GetInt64(), std::nullopt);
  EXPECT_EQ(doc.Member(u"n").GetString(), std::nullopt);
  EXPECT_EQ(doc.Member(u"n").GetInt64(), 5);
  EXPECT_EQ(doc.Member(u"b").GetString(), std::nullopt);
  EXPECT_EQ(Handle().GetString(), std::nullopt);
  EXPECT_EQ(Handle().Type(), 0);
  EXPECT_EQ(doc.Member(u"n").Size(), 0u);
}

TEST(VuxJsonTest, PrettyWriting) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":[1,{}],\"b\":[]}"));
  std::u16string text;
  doc.root()->WriteTo(text, true, 0, 2);
  EXPECT_EQ(text, u"{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
  Document again;
  ASSERT_TRUE(again.Parse(text));
  EXPECT_EQ(again.ToText(), doc.ToText());
}

TEST(VuxJsonTest, DocumentMoves) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":1}"));
  Document moved(std::move(doc));
  EXPECT_EQ(moved.ToText(), u"{\"a\":1}");
  Document target;
  target = std::move(moved);
  EXPECT_EQ(target.Member(u"a").GetInt64(), 1);
}

}  // namespace
}  // namespace cf::VuxJson
