// The last fallback of OpenWebPage on simulated machines: Internet Explorer
// from the program-files folder, started with the explorer process's token.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/machine_state.h"
#include "platform/file.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

TEST(MachineState, LastWebPageFallbackStartsInternetExplorerWithTheShellToken) {
  Json::Value shell;
  shell["browser"] = false;
  for (bool explorer : {true, false}) {
    SCOPED_TRACE(explorer ? "explorer runs" : "no explorer");
    Json::Value session;
    session["explorer"] = explorer;
    TestMachine machine(MachineBuilder().Set("shell", shell).Set("session", session));
    ASSERT_TRUE(platform::MakeDirectories(u"C:\\Program Files\\Internet Explorer"));
    ASSERT_EQ(platform::WriteWholeFile(u"C:\\Program Files\\Internet Explorer\\iexplore.exe", "MZ"),
              0);
    EXPECT_EQ(OpenWebPage(u"https://www.example.com/"), explorer);
    std::ifstream in(machine.folder() + "/journal.jsonl");
    std::string line, last_launch;
    while (std::getline(in, line))
      if (line.find("\"kind\":\"launch\"") != std::string::npos) last_launch = line;
    if (!explorer) {
      EXPECT_EQ(last_launch, "");
      continue;
    }
    Json::Value entry;
    std::istringstream stream(last_launch);
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, stream, &entry, &errors)) << last_launch;
    EXPECT_EQ(entry["route"].asString(), "CreateProcessWithTokenW");
    EXPECT_EQ(entry["token"].asString(), "explorer_user");
    EXPECT_EQ(entry["command_line"].asString(),
              "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" https://www.example.com/");
  }
}

}  // namespace
}  // namespace app
