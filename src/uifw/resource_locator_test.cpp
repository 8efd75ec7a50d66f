// The choice between the packet's window resources and the built-in ones, and
// how resources are found in registered folders.
#include "uifw/resource_locator.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/scratch.h"

namespace uifw {
namespace {

TEST(ResourceLocator, PacketResourcesOnlyWhenPresentAndAllowed) {
  testsupport::Scratch scratch;
  const std::u16string res = scratch.Path(u"install_res");
  EXPECT_EQ(ChooseUiResources(res, true), UiResourceSet::BuiltIn);  // not unpacked
  ASSERT_TRUE(platform::MakeDirectories(res));
  EXPECT_EQ(ChooseUiResources(res, false), UiResourceSet::BuiltIn);  // not allowed
  EXPECT_EQ(ChooseUiResources(res, true), UiResourceSet::Packet);
}

TEST(ResourceLocator, FindsNumberedFilesInRegisteredFolders) {
  testsupport::Scratch scratch;
  const std::u16string first = scratch.Path(u"first"), second = scratch.Path(u"second");
  ASSERT_TRUE(platform::MakeDirectories(first));
  ASSERT_TRUE(platform::MakeDirectories(second));
  scratch.WriteFile(u"second\\6000.xml", "<string/>");
  scratch.WriteFile(u"first\\100.png", "first png");
  scratch.WriteFile(u"second\\100.png", "second png");

  ResourceLocator locator;
  EXPECT_TRUE(locator.RegisterFolder(first));
  EXPECT_TRUE(locator.RegisterFolder(second + u"\\"));
  // The same folder in other letters or with a final backslash is not added.
  std::u16string upper = first;
  for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
  EXPECT_FALSE(locator.RegisterFolder(upper + u"\\"));
  EXPECT_EQ(locator.folders().size(), 2u);

  std::string bytes;
  ASSERT_TRUE(locator.Load(6000, u"xml", bytes));
  EXPECT_EQ(bytes, "<string/>");
  ASSERT_TRUE(locator.Load(100, u"png", bytes));
  EXPECT_EQ(bytes, "first png");                    // the first folder that has it
  EXPECT_FALSE(locator.Load(6001, u"xml", bytes));  // 6000 never stands in for it
  EXPECT_TRUE(bytes.empty());

  // An empty file is no resource: the next folder's file answers. (Ids the
  // program's own resources do not use: the Windows test program has them.)
  scratch.WriteFile(u"first\\107.png", "");
  scratch.WriteFile(u"second\\107.png", "seven");
  ASSERT_TRUE(locator.Load(107, u"png", bytes));
  EXPECT_EQ(bytes, "seven");
  scratch.WriteFile(u"second\\8.xml", "");
  EXPECT_FALSE(locator.Load(8, u"xml", bytes));
  EXPECT_TRUE(locator.LoadSources(8, u"xml").empty());
  EXPECT_EQ(locator.LoadSources(6000, u"xml"), std::vector<std::string>{"<string/>"});
}

}  // namespace
}  // namespace uifw
