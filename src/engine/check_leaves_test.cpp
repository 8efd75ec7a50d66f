// Leaves against the platform of the build: the real registry, files and
// named objects on Windows, a fresh simulated machine on Linux.
#include "engine/check_leaves.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "base/text.h"
#include "engine/config_text.h"
#include "platform/kernel_objects.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace engine {
namespace {

using cf::text::ToUtf8;

// Parses the XML, builds a leaf through the standard factory using the kind named by its mode
// attribute, and runs its check; a leaf the factory does not build counts as not holding.
bool Holds(const std::string& xml) {
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
  const tinyxml2::XMLElement& e = *doc.FirstChildElement("leaf");
  auto leaf =
      StandardCheckLeaves({0, 0, false})(*CheckLeafKindFromMode(ConfigText(e, "mode")), 1, e);
  return leaf && leaf->Check();
}

// XML attribute text of a Windows path or name.
std::string Attr(std::u16string_view text) { return ToUtf8(text); }

TEST(CheckLeavesPlatform, RegistryValuesOfTheUser) {
  testsupport::Scratch scratch;
  platform::RegKey key;
  ASSERT_EQ(key.Create(platform::RegRoot::CurrentUser, scratch.user_key()), 0);
  // Worked size: 129 UTF-16 characters take 258 bytes, plus a 2-byte terminator, making 260, which
  // still fits; the 130-character value below needs 262.
  ASSERT_EQ(key.SetValue(u"fits", platform::RegValue::Sz(std::u16string(129, u'a'))), 0);
  ASSERT_EQ(key.SetValue(u"long", platform::RegValue::Sz(std::u16string(130, u'a'))), 0);
  ASSERT_EQ(key.SetValue(u"zero", platform::RegValue::Dword(0)), 0);
  ASSERT_EQ(key.SetValue(u"expand", platform::RegValue::ExpandSz(u"%TEMP%")), 0);
  // The folder value is stored inside double quotes, and the regfile leaf must still find files in
  // it.
  ASSERT_EQ(key.SetValue(u"folder", platform::RegValue::Sz(u"\"" + scratch.dir() + u"\"")), 0);
  scratch.WriteFile(u"present.txt", "x");
  auto reg = [&](const char* name, int type) {
    return "<leaf mode='reg' mainkey='hkcu' subkey='" + Attr(scratch.user_key()) + "' keyname='" +
           name + "' keytype='" + std::to_string(type) + "' wow64='1'/>";
  };
  // The value is read into 260 bytes: a longer one cannot be read.
  EXPECT_TRUE(Holds(reg("fits", 1)));
  EXPECT_FALSE(Holds(reg("long", 1)));
  // A DWORD value of 0 does not make the leaf hold.
  EXPECT_FALSE(Holds(reg("zero", 4)));
  // The keytype must match the stored type, so an expandable string read as a plain string fails.
  EXPECT_FALSE(Holds(reg("expand", 1)));
  EXPECT_TRUE(Holds(reg("expand", 2)));
  auto regfile = [&](const char* name) {
    return "<leaf mode='regfile' mainkey='hkcu' subkey='" + Attr(scratch.user_key()) +
           "' keyname='folder' name='" + name + "' wow64='0'/>";
  };
  EXPECT_TRUE(Holds(regfile("present.txt")));
  EXPECT_FALSE(Holds(regfile("absent.txt")));
  // The path ends in a backslash, so the name is appended directly to it.
  EXPECT_TRUE(
      Holds("<leaf mode='fullpathfile' path='" + Attr(scratch.dir()) + "\\' name='present.txt'/>"));
}

TEST(CheckLeavesPlatform, EventOfThisProcess) {
  testsupport::Scratch scratch;
  // Adding the process id keeps the name distinct between processes running this test at once.
  const std::u16string name =
      u"zentrel-leaf-" + cf::text::FromAscii(std::to_string(platform::CurrentProcessId()));
  auto leaf = [&](const char* type) {
    return std::string("<leaf mode='kernelobject' type='") + type + "' name='" + Attr(name) + "'/>";
  };
  // Before the event exists, the name is absent.
  EXPECT_FALSE(Holds(leaf("event")));
  platform::NamedEvent event;
  ASSERT_EQ(event.Create(name, true, false), 0);
  EXPECT_TRUE(Holds(leaf("event")));
  EXPECT_TRUE(Holds(leaf("mutex")));  // the name is taken by another kind
  // Unlike mutex, a semaphore leaf does not hold on the event's name.
  EXPECT_FALSE(Holds(leaf("semaphore")));
}

}  // namespace
}  // namespace engine
