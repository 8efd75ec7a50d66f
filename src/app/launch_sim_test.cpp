// The launch routines on simulated machines: which token and route each
// logon situation leads to, as the machine's journal records them, and host
// programs really started with their parameters.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/launch.h"
#include "base/text.h"
#include "platform/file.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr char16_t kSetup[] = u"C:\\Program Files\\Pkg\\setup.exe";

struct Reported {
  int major, minor, build;
};
// What the manifest makes every Windows from 8 on report.
constexpr Reported kWindows6{6, 2, 9200};

// A machine whose process is told the given Windows version (6.x unless
// said), with the given "session" member and the setup file.
TestMachine MachineWith(const Json::Value& session, Reported version = kWindows6) {
  MachineBuilder builder;
  Json::Value reported;
  reported["major"] = version.major;
  reported["minor"] = version.minor;
  reported["build"] = version.build;
  builder.Set("reported_windows", reported);
  if (!session.isNull()) builder.Set("session", session);
  TestMachine machine(builder);
  platform::MakeDirectories(u"C:\\Program Files\\Pkg");
  platform::WriteWholeFile(kSetup, "MZ");
  return machine;
}

Json::Value Session(bool active, bool explorer, const char* user,
                    std::vector<const char*> failing = {}) {
  Json::Value s;
  s["active"] = active;
  s["explorer"] = explorer;
  s["user"] = user;
  s["failing"] = Json::arrayValue;
  for (const char* f : failing) s["failing"].append(f);
  return s;
}

TEST(LaunchSimTest, PackageCascadeTakesTheRouteTheLogonAllows) {
  struct Case {
    const char* name;
    Json::Value session;
    int code;
    // Journal entries in order: route, token (the last is the one that worked
    // unless the code is 313).
    std::vector<std::pair<std::string, std::string>> launches;
    uint32_t session_id;
  };
  const Case cases[] = {
      {"admin under UAC: linked elevated token in the user's session",
       Session(true, true, "admin"),
       0,
       {{"CreateProcessAsUserW", "linked_elevated"}},
       1},
      {"standard user: own token moved into the session",
       Session(true, true, "standard"),
       0,
       {{"CreateProcessAsUserW", "own_in_session"}},
       1},
      {"no active session, explorer runs: linked token from explorer",
       Session(false, true, "admin"),
       0,
       {{"CreateProcessAsUserW", "linked_elevated"}},
       1},
      {"standard user, no active session: the explorer token as it is",
       Session(false, true, "standard"),
       0,
       {{"CreateProcessAsUserW", "explorer_user"}},
       1},
      {"standard user, sessions not enumerable on 6.x: the explorer token as it is",
       Session(true, true, "standard", {"WTSEnumerateSessionsW"}),
       0,
       {{"CreateProcessAsUserW", "explorer_user"}},
       1},
      {"no session, no explorer: plain start",
       Session(false, false, "admin"),
       0,
       {{"CreateProcessW", "own"}},
       0},
      {"no linked token: the administrator's filtered token",
       Session(true, true, "admin", {"TokenLinkedToken"}),
       0,
       {{"CreateProcessAsUserW", "session_user"}},
       1},
      {"user-token starts fail: plain start, the user's own token tried in between",
       Session(true, true, "admin", {"CreateProcessAsUserW"}),
       0,
       {{"CreateProcessAsUserW", "linked_elevated"},
        {"CreateProcessAsUserW", "session_user"},
        {"CreateProcessW", "own"}},
       0},
      {"nothing works: 313",
       Session(false, false, "admin", {"CreateProcessW"}),
       313,
       {{"CreateProcessW", "own"}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine = MachineWith(c.session);
    EXPECT_EQ(LaunchPackageProgram(kSetup, u"/S /D=x", true), c.code);
    const auto launches = machine.Journal("launch");
    ASSERT_EQ(launches.size(), c.launches.size());
    for (size_t i = 0; i < launches.size(); ++i) {
      EXPECT_EQ(launches[i]["route"].asString(), c.launches[i].first);
      EXPECT_EQ(launches[i]["token"].asString(), c.launches[i].second);
      EXPECT_EQ(launches[i]["command_line"].asString(),
                "\"C:\\Program Files\\Pkg\\setup.exe\" /S /D=x");
      EXPECT_TRUE(launches[i]["show"].asBool());
    }
    EXPECT_EQ(launches.back()["created"].asBool(), c.code == 0);
    EXPECT_EQ(launches.back()["session"].asUInt(), c.session_id);
  }
}

// Before version 6 the desktop start asks for the user's token as it is (no
// linked token); Windows 2000 knows only explorer's token; and a failed
// session enumeration still moves the own token into session 0 there.
TEST(LaunchSimTest, PackageCascadeFollowsTheReportedWindowsVersion) {
  constexpr Reported kXp{5, 1, 2600};
  constexpr Reported k2000{5, 0, 2195};
  struct Case {
    const char* name;
    Reported version;
    Json::Value session;
    std::vector<std::pair<std::string, std::string>> launches;
    uint32_t session_id;
  };
  Json::Value console_session = Session(true, true, "admin", {"WTSEnumerateSessionsW"});
  console_session["id"] = 0;
  const Case cases[] = {
      {"XP administrator: the session user's token",
       kXp,
       Session(true, true, "admin"),
       {{"CreateProcessAsUserW", "session_user"}},
       1},
      {"XP, sessions not enumerable, user in console session 0: that user's token",
       kXp,
       console_session,
       {{"CreateProcessAsUserW", "session_user"}},
       0},
      {"6.x, sessions not enumerable, user in console session 0: the linked token",
       kWindows6,
       console_session,
       {{"CreateProcessAsUserW", "linked_elevated"}},
       0},
      {"XP standard user, sessions not enumerable: own token moved into session 0",
       kXp,
       Session(true, true, "standard", {"WTSEnumerateSessionsW"}),
       {{"CreateProcessAsUserW", "own_in_session"}},
       0},
      {"XP standard user, no active session: the explorer token as it is",
       kXp,
       Session(false, true, "standard"),
       {{"CreateProcessAsUserW", "explorer_user"}},
       1},
      {"Windows 2000 with an active session: explorer's token all the same",
       k2000,
       Session(true, true, "admin"),
       {{"CreateProcessAsUserW", "explorer_user"}},
       1},
      {"Windows 2000 without explorer: plain start",
       k2000,
       Session(true, false, "admin"),
       {{"CreateProcessW", "own"}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine = MachineWith(c.session, c.version);
    EXPECT_EQ(LaunchPackageProgram(kSetup, u"/S", false), 0);
    const auto launches = machine.Journal("launch");
    ASSERT_EQ(launches.size(), c.launches.size());
    for (size_t i = 0; i < launches.size(); ++i) {
      EXPECT_EQ(launches[i]["route"].asString(), c.launches[i].first);
      EXPECT_EQ(launches[i]["token"].asString(), c.launches[i].second);
      EXPECT_FALSE(launches[i]["show"].asBool());
    }
    EXPECT_TRUE(launches.back()["created"].asBool());
    EXPECT_EQ(launches.back()["session"].asUInt(), c.session_id);
  }
}

TEST(LaunchSimTest, PackageCascadeChecksThePathFirst) {
  TestMachine machine = MachineWith(Json::Value());
  EXPECT_EQ(LaunchPackageProgram(u"", u"", true), 314);
  EXPECT_EQ(LaunchPackageProgram(u"C:\\Program Files\\Pkg\\missing.exe", u"", true), 315);
  EXPECT_TRUE(machine.Journal("launch").empty());
}

TEST(LaunchSimTest, DesktopUserStartUsesTheUsersEnvironmentWhenItCanBeBuilt) {
  for (bool fails : {false, true}) {
    TestMachine machine = MachineWith(Session(
        true, true, "admin",
        fails ? std::vector<const char*>{"CreateEnvironmentBlock"} : std::vector<const char*>{}));
    EXPECT_TRUE(LaunchAsDesktopUser(kSetup, u"", false));
    const auto launches = machine.Journal("launch");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0]["environment_block"].asBool(), !fails);
    EXPECT_FALSE(launches[0]["show"].asBool());
    EXPECT_EQ(launches[0]["command_line"].asString(), "\"C:\\Program Files\\Pkg\\setup.exe\" ");
  }
}

TEST(LaunchSimTest, UserTokenStartNeverTakesTheElevatedToken) {
  TestMachine machine = MachineWith(Session(true, true, "admin"));
  EXPECT_TRUE(LaunchWithUserToken(kSetup, u"-x", true));
  const auto launches = machine.Journal("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["token"].asString(), "session_user");
}

TEST(LaunchSimTest, ShellTokenStartNeedsExplorerAndAWholeCommandLine) {
  {
    TestMachine machine = MachineWith(Session(true, true, "admin"));
    const std::u16string path = u"C:\\Program Files\\Internet Explorer\\iexplore.exe";
    ASSERT_TRUE(platform::MakeDirectories(u"C:\\Program Files\\Internet Explorer"));
    ASSERT_EQ(platform::WriteWholeFile(path, "MZ"), 0);
    // The quoted path and the space take path.size() + 3 characters.
    const size_t room = kShellCommandLineMax - path.size() - 3;
    EXPECT_TRUE(LaunchWithShellToken(path, std::u16string(room, u'a')));
    EXPECT_FALSE(LaunchWithShellToken(path, std::u16string(room + 1, u'a')));
    const auto launches = machine.Journal("launch");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0]["route"].asString(), "CreateProcessWithTokenW");
    EXPECT_EQ(launches[0]["command_line"].asString().size(), kShellCommandLineMax);
  }
  {
    TestMachine machine = MachineWith(Session(true, true, "admin", {"CreateProcessWithTokenW"}));
    EXPECT_TRUE(LaunchWithShellToken(kSetup, u""));
    const auto launches = machine.Journal("launch");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0]["route"].asString(), "CreateProcessW");
  }
  // No explorer, or its token out of reach: nothing starts.
  for (const auto& session :
       {Session(true, false, "admin"), Session(true, true, "admin", {"OpenProcessToken"})}) {
    TestMachine machine = MachineWith(session);
    EXPECT_FALSE(LaunchWithShellToken(kSetup, u""));
    EXPECT_TRUE(machine.Journal("launch").empty());
  }
}

// Waits (at most ten seconds) for a file a started program writes.
std::string AwaitFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    if (in) {
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "<not written>";
}

TEST(LaunchSimTest, HostProgramsReallyStartWithTheirParameters) {
  struct Case {
    const char* name;
    int (*launch)(std::u16string_view path, std::u16string_view param);
  };
  const Case cases[] = {
      {"LaunchProcess", [](auto p, auto a) { return LaunchProcess(p, a, 0, true) ? 0 : 1; }},
      {"LaunchPackageProgram", [](auto p, auto a) { return LaunchPackageProgram(p, a, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine = MachineWith(Json::Value());
    const std::u16string program = u"C:\\Program Files\\Pkg\\record args.sh";
    platform::WriteWholeFile(program,
                             "#!/bin/sh\n"
                             "dir=$(dirname \"$0\")\n"
                             "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$dir/args.tmp\"\n"
                             "mv \"$dir/args.tmp\" \"$dir/args.txt\"\n");
    const std::string host = machine.DriveRoot('C') + "/Program Files/Pkg/";
    ASSERT_EQ(::chmod((host + "record args.sh").c_str(), 0755), 0);
    EXPECT_EQ(c.launch(program, u"/S \"two words\" x"), 0);
    EXPECT_EQ(AwaitFile(host + "args.txt"), "[/S][two words][x]");
  }
}

TEST(LaunchSimTest, PlainStartWaitsForTheProgramAtMostTheGivenTime) {
  TestMachine machine = MachineWith(Json::Value());
  const std::u16string program = u"C:\\Program Files\\Pkg\\quick.sh";
  platform::WriteWholeFile(program, "#!/bin/sh\necho done > \"$(dirname \"$0\")/done.txt\"\n");
  const std::string host = machine.DriveRoot('C') + "/Program Files/Pkg/";
  ASSERT_EQ(::chmod((host + "quick.sh").c_str(), 0755), 0);
  // The wait ends when the program ends, well before the limit.
  EXPECT_TRUE(LaunchProcess(program, u"", 60000, true));
  std::ifstream in(host + "done.txt");
  EXPECT_TRUE(in.good());
}

}  // namespace
}  // namespace app
