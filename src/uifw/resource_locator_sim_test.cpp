// The executable's own resources come before the registered folders.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"
#include "uifw/resource_locator.h"

namespace uifw {
namespace {

// The simulated machine runs the res_named fixture as its image, so the locator's own-resource
// reads come from that executable while the numbered files sit on the simulated C: drive.
TEST(ResourceLocatorSim, OwnResourcesFirst) {
  Json::Value image;
  image["path"] = "C:\\Users\\test\\Downloads\\setup.exe";
  image["host"] = testsupport::FixturePath("pe/res_named.exe");
  testsupport::sim::TestMachine machine(testsupport::sim::MachineBuilder().Set("image", image));
  ASSERT_TRUE(platform::MakeDirectories(u"C:\\res"));
  ASSERT_EQ(platform::WriteWholeFile(u"C:\\res\\100.png", "from the folder"), 0);
  ASSERT_EQ(platform::WriteWholeFile(u"C:\\res\\110.png", "folder only"), 0);

  ResourceLocator locator;
  locator.RegisterFolder(u"C:\\res");
  std::string bytes;
  // Id 100 is both built into the executable and present in C:\res; the executable's bytes win, so
  // the folder file is never read.
  ASSERT_TRUE(locator.Load(100, u"png", bytes));
  EXPECT_EQ(bytes, "built-in png");
  ASSERT_TRUE(locator.Load(10002, u"xml", bytes));
  EXPECT_EQ(bytes.substr(0, 8), "<string>");
  // The executable has no png 110, so Load falls through to the registered folder.
  ASSERT_TRUE(locator.Load(110, u"png", bytes));
  EXPECT_EQ(bytes, "folder only");
}

}  // namespace
}  // namespace uifw
