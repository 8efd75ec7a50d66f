// WOW64 file-system redirection on the simulated machine: where a 32-bit
// process on 64-bit Windows reaches, with and without redirection.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/sim/machine.h"
#include "support/sim/machine_builder.h"

namespace platform {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

std::string Host(std::u16string_view path) { return sim::MapPath(path).value_or("?"); }

TEST(SimFileRedirection, WhereSystem32Leads) {
  TestMachine m(MachineBuilder().Architecture("amd64").ProcessBits(32));
  const std::string c = m.DriveRoot('C');
  struct Case {
    const char16_t* path;
    const char* redirected;  // below drive C, as the 32-bit process sees it
    const char* native;      // with redirection off
  };
  const Case cases[] = {
      {u"C:\\Windows\\System32\\drivers\\a.sys", "/Windows/SysWOW64/drivers/a.sys",
       "/Windows/system32/drivers/a.sys"},
      {u"c:\\windows\\system32", "/Windows/SysWOW64", "/Windows/system32"},
      {u"C:\\Windows\\System32\\drivers\\etc\\hosts", "/Windows/system32/drivers/etc/hosts",
       "/Windows/system32/drivers/etc/hosts"},
      {u"C:\\Windows\\System32\\catroot2\\x", "/Windows/system32/catroot2/x",
       "/Windows/system32/catroot2/x"},
      {u"C:\\Windows\\System32\\spool", "/Windows/system32/spool", "/Windows/system32/spool"},
      {u"C:\\Windows\\Sysnative\\drivers\\a.sys", "/Windows/system32/drivers/a.sys",
       "/Windows/system32/drivers/a.sys"},
      {u"C:\\Windows\\System32x\\a", "/Windows/System32x/a", "/Windows/System32x/a"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.redirected));
    EXPECT_EQ(Host(k.path), c + k.redirected);
    FileRedirectionOff off;
    EXPECT_TRUE(off.active());
    EXPECT_EQ(Host(k.path), c + k.native);
  }
}

TEST(SimFileRedirection, NoneForNativeProcesses) {
  for (auto [arch, bits] : {std::pair{"amd64", 64}, std::pair{"x86", 32}}) {
    TestMachine m(MachineBuilder().Architecture(arch).ProcessBits(bits));
    EXPECT_EQ(Host(u"C:\\Windows\\System32\\drivers\\a.sys"),
              m.DriveRoot('C') + "/Windows/system32/drivers/a.sys");
    FileRedirectionOff off;
    EXPECT_FALSE(off.active());
  }
}

}  // namespace
}  // namespace platform
