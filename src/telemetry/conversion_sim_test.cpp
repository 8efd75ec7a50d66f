// The conversion check on simulated machines: the own file name and the
// clipboard give the click identifier, and the stage records arrive at the
// local collector in order.
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/clipboard.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "support/sim/telemetry_tool.h"
#include "telemetry/conversion.h"
#include "telemetry/install_report.h"
#include "telemetry/machine_ids.h"

namespace telemetry {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

Json::Value Clipboard(const std::string& text, bool locked = false) {
  Json::Value v;
  v["text"] = text;
  v["locked"] = locked;
  return v;
}

MachineBuilder Machine(const std::string& file_name, const Json::Value& clipboard) {
  Json::Value image;
  image["path"] = "C:\\Users\\u\\Downloads\\" + file_name;
  MachineBuilder builder;
  builder.Set("image", image);
  if (!clipboard.isNull()) builder.Set("clipboard", clipboard);
  return builder;
}

TEST(ClipboardSim, TextComesInTheMachinesCodePageAndIsCut) {
  std::string text;
  {
    TestMachine machine(MachineBuilder().Set("clipboard", Clipboard("中文 text")));
    ASSERT_TRUE(platform::ReadClipboardAnsiText(text));
    EXPECT_EQ(text, "\xD6\xD0\xCE\xC4 text");  // code page 936
    ASSERT_TRUE(platform::ReadClipboardAnsiText(text, 4));
    EXPECT_EQ(text, "\xD6\xD0\xCE\xC4");
  }
  {
    TestMachine machine(MachineBuilder().Set("clipboard", Clipboard("x", true)));
    EXPECT_FALSE(platform::ReadClipboardAnsiText(text));
  }
  {
    TestMachine machine;  // nothing was ever copied
    EXPECT_FALSE(platform::ReadClipboardAnsiText(text));
  }
}

TEST(ConversionSim, ClickIdAndStagesFromNameAndClipboard) {
  REQUIRE_LOCAL_SERVICES();
  SetCollectorBase(testsupport::Services().http_url16(""));
  const std::string hostile_long = "{\"cfBdVid\":\"" + std::string(500, 'a') + "\"}";
  const struct {
    const char* name;
    Json::Value clipboard;  // null: the machine has no clipboard text
    const char16_t* clickId;
    const char16_t* vid;
  } cases[] = {
      {"vorel_b7k2m9xD.exe", Json::Value(), u"7k2m9x", u""},
      {"vorel_b7k2m9.exe", Json::Value(), u"", u""},  // too short
      {"vorel.exe", Clipboard(R"({"cfBdVid":"abc","bdVid":"x"})"), u"abc", u"x"},
      // The name wins, but the clipboard is still read.
      {"vorel_b7k2m9xd.exe", Clipboard(R"({"cfBdVid":"abc","bdVid":"x"})"), u"7k2m9x", u"x"},
      {"vorel.exe", Clipboard(R"({"cfBdVid":"abc"})", true), u"", u""},  // held by another program
      {"vorel.exe", Clipboard("abc"), u"", u""},                         // no JSON
      {"vorel.exe", Clipboard(R"({"bdVid":"x"})"), u"", u"x"},
      {"vorel.exe", Clipboard(R"({"cfBdVid":7})"), u"", u""},
      {"vorel.exe", Clipboard(R"(["abc"])"), u"", u""},
      // Texts a web page may have put there, bound for an elevated command
      // line.
      {"vorel.exe", Clipboard(R"({"cfBdVid":"abc -rs:1 /S"})"), u"", u""},
      {"vorel.exe", Clipboard(R"({"cfBdVid":"abc\" /x \"y"})"), u"", u""},
      {"vorel.exe", Clipboard(hostile_long), u"", u""},
  };
  std::vector<std::string> idexes;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.clipboard.toStyledString());
    TestMachine machine(Machine(c.name, c.clipboard));
    idexes.push_back(cf::text::ToUtf8(LoadIdex()));
    std::u16string clickId = u"stale";
    ConversionCheck(clickId);
    EXPECT_EQ(clickId, c.clickId);
    cf::ocpc::KOcpcImpl<cf::ocpc::KVorelOcpcCnf> ocpc;
    std::u16string again, vid;
    const bool found = ocpc.GetClickIds(again, vid);
    EXPECT_EQ(found, !again.empty());
    EXPECT_EQ(again, c.clickId);
    EXPECT_EQ(vid, c.vid);
  }
  SetCollectorBase(u"");

  // Each machine has its own idex: the stages of each case, in the order
  // stored.
  const testsupport::ToolRun run =
      testsupport::RunTelemetryTool({testsupport::Services().collector_store()});
  ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
  std::map<std::string, std::vector<unsigned>> stages;
  for (const Json::Value& line : run.lines) {
    if (line["blocks"][1]["name"].asString() != "ocpc_info") continue;
    ASSERT_TRUE(line["ok"].asBool()) << line.toStyledString();
    stages[line["blocks"][0]["fields"]["idex"].asString()].push_back(
        line["blocks"][1]["fields"]["stage"].asUInt());
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<unsigned> expected = {1, cases[i].clickId[0] ? 2u : 3u};
    EXPECT_EQ(stages[idexes[i]], expected) << cases[i].name << " " << idexes[i];
  }
}

}  // namespace
}  // namespace telemetry
