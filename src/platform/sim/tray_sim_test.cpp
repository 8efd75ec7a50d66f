// The simulated notification area: icons kept per owner window and id, tips
// and balloon texts cut as the shell cuts them, requests on missing icons or
// windows refused, every request journalled, and a click posting the icon's
// callback message to its owner.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/sim/tray_state.h"
#include "platform/tray.h"
#include "support/json.h"
#include "support/sim/machine_builder.h"

namespace platform {
namespace {

using testsupport::sim::TestMachine;

constexpr uint32_t kCallback = 1128;

WindowHandle MakeOwner() {
  WindowSpec spec;
  spec.rect = Rect{0, 0, 400, 300};
  return CreateAppWindow(spec);
}

TrayIconSpec Spec(WindowHandle owner, std::u16string tip = u"软件-极速安装包") {
  return TrayIconSpec{owner, 2, kCallback, 102, std::move(tip)};
}

// This process's icons of one owner (other tests' windows may still show some).
std::vector<sim::TrayIconState> IconsOf(WindowHandle owner) {
  std::vector<sim::TrayIconState> icons = sim::TrayIcons();
  std::erase_if(icons, [&](const sim::TrayIconState& i) { return i.owner != owner; });
  return icons;
}

// The journal's tray lines, each as "op ok" plus the texts it carries.
std::vector<std::string> TrayJournal(const TestMachine& machine) {
  std::vector<std::string> lines;
  std::ifstream in(machine.folder() + "/journal.jsonl");
  for (std::string line; std::getline(in, line);) {
    const Json::Value e = testsupport::ParseJson(line);
    if (e["kind"] != "tray") continue;
    std::string text = e["op"].asString() + (e["ok"].asBool() ? " ok" : " refused");
    for (const char* member : {"message", "icon", "tip", "title", "text", "timeout"})
      if (e.isMember(member))
        text += std::string(" ") + member + "=" +
                (e[member].isString() ? e[member].asString() : e[member].toStyledString());
    std::erase(text, '\n');
    lines.push_back(text);
  }
  return lines;
}

TEST(SimTray, AddTipBalloonRemoveAreKeptAndJournalled) {
  TestMachine machine;
  const WindowHandle owner = MakeOwner();
  ASSERT_NE(owner, 0u);

  ASSERT_TRUE(AddTrayIcon(Spec(owner)));
  ASSERT_TRUE(SetTrayTip(owner, 2, u"正在下载，已完成：40%"));
  ASSERT_TRUE(ShowTrayBalloon(owner, 2, u"安装", u"软件正在安装请勿中断", 30000));
  std::vector<sim::TrayIconState> icons = IconsOf(owner);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, 2u);
  EXPECT_EQ(icons[0].callbackMessage, kCallback);
  EXPECT_EQ(icons[0].iconResource, 102u);
  EXPECT_EQ(icons[0].tip, u"正在下载，已完成：40%");
  EXPECT_EQ(icons[0].balloonTitle, u"安装");
  EXPECT_EQ(icons[0].balloonText, u"软件正在安装请勿中断");
  EXPECT_EQ(icons[0].balloonTimeoutMs, 30000u);
  EXPECT_EQ(icons[0].balloons, 1);

  // A second icon of the same window is a separate icon.
  ASSERT_TRUE(AddTrayIcon(TrayIconSpec{owner, 3, kCallback + 1, 200, u"other"}));
  ASSERT_TRUE(RemoveTrayIcon(owner, 2));
  icons = IconsOf(owner);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, 3u);
  EXPECT_TRUE(RemoveTrayIcon(owner, 3));
  EXPECT_TRUE(IconsOf(owner).empty());

  EXPECT_EQ(TrayJournal(machine),
            (std::vector<std::string>{
                "add ok message=1128 icon=102 tip=软件-极速安装包",
                "tip ok tip=正在下载，已完成：40%",
                "balloon ok title=安装 text=软件正在安装请勿中断 timeout=30000",
                "add ok message=1129 icon=200 tip=other",
                "remove ok",
                "remove ok",
            }));
  DestroyAppWindow(owner);
}

TEST(SimTray, TextsAreCutToTheShellsBuffersWithoutSplittingAPair) {
  TestMachine machine;
  const WindowHandle owner = MakeOwner();
  const std::u16string exact(kTrayTipMax, u'额');
  ASSERT_TRUE(AddTrayIcon(Spec(owner, exact + u"后")));
  EXPECT_EQ(IconsOf(owner)[0].tip, exact);

  // U+20000 takes two units; when only its lead would fit, it goes whole.
  const std::u16string pair = u"\U00020000";
  struct Case {
    std::u16string tip;
    std::u16string kept;
  } cases[] = {
      {std::u16string(kTrayTipMax - 2, u'a') + pair + u"z",
       std::u16string(kTrayTipMax - 2, u'a') + pair},
      {std::u16string(kTrayTipMax - 1, u'a') + pair, std::u16string(kTrayTipMax - 1, u'a')},
      {u"short", u"short"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetTrayTip(owner, 2, c.tip));
    EXPECT_EQ(IconsOf(owner)[0].tip, c.kept) << c.tip.size();
  }

  ASSERT_TRUE(ShowTrayBalloon(owner, 2, std::u16string(100, u't'), std::u16string(300, u'x'), 0));
  EXPECT_EQ(IconsOf(owner)[0].balloonTitle, std::u16string(kTrayBalloonTitleMax, u't'));
  EXPECT_EQ(IconsOf(owner)[0].balloonText, std::u16string(kTrayBalloonTextMax, u'x'));
  // The journal holds what the shell got.
  EXPECT_EQ(TrayJournal(machine)[0], "add ok message=1128 icon=102 tip=" + cf::text::ToUtf8(exact));
  DestroyAppWindow(owner);
}

TEST(SimTray, RequestsOnMissingIconsOrWindowsAreRefused) {
  TestMachine machine;
  const WindowHandle owner = MakeOwner();
  const WindowHandle gone = MakeOwner();
  ASSERT_TRUE(AddTrayIcon(Spec(gone)));
  ASSERT_TRUE(DestroyAppWindow(gone));

  EXPECT_FALSE(AddTrayIcon(Spec(0)));
  EXPECT_FALSE(AddTrayIcon(Spec(gone)));
  EXPECT_FALSE(SetTrayTip(owner, 2, u"tip"));  // never added
  EXPECT_FALSE(ShowTrayBalloon(owner, 2, u"t", u"x", 1000));
  EXPECT_FALSE(RemoveTrayIcon(owner, 2));
  EXPECT_FALSE(sim::ClickTrayIcon(owner, 2, 0x201));
  ASSERT_TRUE(AddTrayIcon(Spec(owner)));
  EXPECT_FALSE(AddTrayIcon(Spec(owner, u"again")));  // the id is taken
  EXPECT_FALSE(SetTrayTip(owner, 7, u"tip"));        // another id
  EXPECT_EQ(IconsOf(owner)[0].tip, u"软件-极速安装包");

  // The icon of the destroyed window is gone as soon as anyone looks.
  EXPECT_TRUE(IconsOf(gone).empty());
  EXPECT_FALSE(SetTrayTip(gone, 2, u"tip"));
  EXPECT_FALSE(sim::ClickTrayIcon(gone, 2, 0x201));

  ASSERT_TRUE(RemoveTrayIcon(owner, 2));
  EXPECT_FALSE(RemoveTrayIcon(owner, 2));
  // Refused requests are journalled too (clicks are the user's, not requests).
  std::vector<std::string> outcomes;
  for (const std::string& line : TrayJournal(machine))
    outcomes.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"add ok", "add refused", "add refused",
                                                "tip refused", "balloon refused", "remove refused",
                                                "add ok", "add refused", "tip refused",
                                                "tip refused", "remove ok", "remove refused"}));
  DestroyAppWindow(owner);
}

TEST(SimTray, AClickPostsTheCallbackMessageToTheOwner) {
  TestMachine machine;
  const WindowHandle owner = MakeOwner();
  ASSERT_TRUE(AddTrayIcon(Spec(owner)));
  WindowMessage m;
  ASSERT_FALSE(PeekWindowMessage(m, true));

  for (uint32_t mouse : {0x201u, 0x204u}) {  // left and right button down
    ASSERT_TRUE(sim::ClickTrayIcon(owner, 2, mouse));
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.window, owner);
    EXPECT_EQ(m.message, kCallback);
    EXPECT_EQ(m.wparam, 2u);
    EXPECT_EQ(m.lparam, static_cast<intptr_t>(mouse));
    EXPECT_FALSE(PeekWindowMessage(m, true));
  }
  ASSERT_TRUE(RemoveTrayIcon(owner, 2));
  EXPECT_FALSE(sim::ClickTrayIcon(owner, 2, 0x201));
  EXPECT_FALSE(PeekWindowMessage(m, true));
  DestroyAppWindow(owner);
}

}  // namespace
}  // namespace platform
