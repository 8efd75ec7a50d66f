// The texts of the channel looks.
#include <gtest/gtest.h>

#include "base/text.h"
#include "ui/variant_looks.h"
#include "uifw/controls.h"

namespace ui {
namespace {

TEST(VariantTexts, SoftTitleSuffix) {
  struct Case {
    const char16_t* name;
    bool downloadOnly;
    const char16_t* title;
  };
  const Case cases[] = {
      {u"看图王", false, u"看图王纯净安全安装"},
      {u"看图王", true, u"看图王纯净安全下载"},
      {u"0123456789", false, u"0123456789纯净安全安装"},  // 10 characters
      {u"0123456789A", false, u"0123456789A一键安装"},    // 11
      {u"0123456789A", true, u"0123456789A"},
      {u"", false, u"纯净安全安装"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SoftTitle(c.name, c.downloadOnly), c.title) << cf::text::ToUtf8(c.name);
}

// Templates from the packet and names from a server are data: the first
// "%s" takes the name as it stands, and the name cannot make markup.
TEST(VariantTexts, TemplatesAndMarkupNeverReadTheirData) {
  EXPECT_EQ(FillTemplate(u"正在为您安装 %s", u"%n%s"), u"正在为您安装 %n%s");
  EXPECT_EQ(FillTemplate(u"%s 和 %s %d", u"A"), u"A 和 %s %d");
  EXPECT_EQ(FillTemplate(u"没有标记", u"A"), u"没有标记");
  EXPECT_EQ(EscapeMarkup(u"A<b>&c\"'"), u"A&lt;b&gt;&amp;c&quot;&apos;");

  const std::u16string templ =
      u"<text class=\"scene5_text_soft_inst\">正在为您安装</text><offset length=\"3\"/>"
      u"<text class=\"scene5_text_soft_name\">%s</text>";
  for (const char16_t* name : {u"A<b>&c", u"</text><link href=\"x\">y</link>", u"%n%s"}) {
    uifw::CVuxRichText2Wnd line;
    ASSERT_TRUE(line.SetMarkup(cf::text::ToUtf8(FillTemplate(templ, EscapeMarkup(name)))))
        << cf::text::ToUtf8(name);
    // Three objects: the words, the gap and the name as plain text.
    ASSERT_EQ(line.objects().size(), 3u);
    EXPECT_EQ(line.objects()[2].kind, uifw::CVuxRichText2Wnd::Object::kText);
    EXPECT_EQ(line.objects()[2].text, name);
  }
}

}  // namespace
}  // namespace ui
