// The texts of the channel looks.
#include "ui/variant_looks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/text.h"
#include "platform/file.h"
#include "platform/image.h"
#include "support/scratch.h"
#include "support/services.h"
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

// The soft's logo is kept only as a picture that decodes: a JPEG arrives; a
// page that is no picture never takes the logo's place, so an earlier logo
// stays and no file appears where there was none.
TEST(VariantPictures, FetchPictureKeepsOnlyWhatDecodes) {
  REQUIRE_LOCAL_SERVICES();
  using testsupport::Services;
  if (Services().root_dir().empty()) GTEST_SKIP() << "no ZENTREL_SERVICES_ROOT";
  testsupport::Scratch scratch;
  const std::string root = Services().root_dir();
  std::ofstream(root + "/zentrel_logo.jpg", std::ios::binary)
      << testsupport::ReadHostFile(testsupport::FixturePath("jpeg/logo.jpg"));
  std::ofstream(root + "/zentrel_logo_page.png", std::ios::binary) << "<html>no logo here</html>";
  const std::u16string logo = scratch.Path(u"softtemprory.png");
  EXPECT_TRUE(FetchPicture(Services().http_url16("/files/zentrel_logo.jpg"), logo));
  EXPECT_TRUE(platform::PictureFileDecodes(logo));
  EXPECT_FALSE(FetchPicture(Services().http_url16("/files/zentrel_logo_page.png"), logo));
  EXPECT_TRUE(platform::PictureFileDecodes(logo)) << "the earlier logo stays";
  const std::u16string other = scratch.Path(u"other.png");
  EXPECT_FALSE(FetchPicture(Services().http_url16("/files/zentrel_logo_page.png"), other));
  EXPECT_FALSE(platform::FileExists(other));
}

}  // namespace
}  // namespace ui
