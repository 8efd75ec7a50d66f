// The firewall list of the simulated machine, as the installer uses it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>

#include "platform/firewall.h"
#include "support/sim/machine_builder.h"

namespace platform {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

TEST(SimFirewall, AuthoriseOnceThenRevoke) {
  TestMachine machine;
  const std::u16string exe = u"C:\\Users\\test\\Downloads\\setup.exe";
  EXPECT_FALSE(FirewallIsAuthorised(exe));
  EXPECT_EQ(FirewallAuthorise(exe, u"Zentrel"), 0);
  EXPECT_EQ(FirewallAuthorise(u"c:\\users\\TEST\\downloads\\SETUP.EXE", u"Zentrel"), 0);
  EXPECT_TRUE(FirewallIsAuthorised(exe));
  Json::Value list;
  std::ifstream(machine.folder() + "/firewall.json") >> list;
  ASSERT_EQ(list.size(), 1u);  // the second call found the first entry
  EXPECT_EQ(list[0]["name"].asString(), "Zentrel");

  EXPECT_EQ(FirewallRevoke(exe), 0);
  EXPECT_FALSE(FirewallIsAuthorised(exe));
  EXPECT_EQ(FirewallRevoke(exe), 0);  // nothing to remove is no failure

  TestMachine locked_down(MachineBuilder().Set("firewall", [] {
    Json::Value f;
    f["available"] = false;
    return f;
  }()));
  EXPECT_EQ(FirewallAuthorise(exe, u"Zentrel"), 2);  // no firewall manager
}

}  // namespace
}  // namespace platform
