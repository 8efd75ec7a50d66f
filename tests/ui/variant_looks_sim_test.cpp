// The channel looks of the main window (variants 1 to 5) and their error
// pages, the scene-5 animation on the virtual clock, and the choice window
// of the two-stage flow with its results, events and pictures
// (build/screenshots/variant_*.png, choice_*.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/run_context.h"
#include "base/text.h"
#include "engine/soft_detail.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/tray_state.h"
#include "platform/sim/ui_script.h"
#include "platform/sim/window_state.h"
#include "platform/window.h"
#include "support/builtin_ui.h"
#include "support/scratch.h"
#include "ui/choice_window.h"
#include "ui/main_window.h"
#include "uifw/controls.h"

namespace ui {
namespace {

using platform::Rect;
using platform::sim::UiScript;

constexpr char16_t kResources[] = u"C:\\work\\install_res";

// A PNG of the built-in images as the soft's logo.
std::string LogoBytes() {
  std::ifstream in(std::string(ZENTREL_SOURCE_DIR) + "/res/images/29.png", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A JPEG logo the build wrote with libjpeg.
std::string JpegLogoBytes() {
  return testsupport::ReadHostFile(testsupport::FixturePath("jpeg/logo.jpg"));
}

// What a server may answer instead of a picture.
const std::string kNotAPicture = "<html>404</html>";

class VariantLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.loaded());
    ASSERT_TRUE(platform::MakeDirectories(kResources));
    engine::SoftDetail& soft = engine::TheSoftDetail();
    soft = {};
    soft.logo = u"http://softmgr.example/logo.png";
    soft.softname = u"看图王";
    soft.downurl = u"http://softmgr.example/kantu.exe";
    soft.filemd5 = u"0123456789abcdef0123456789abcdef";
    soft.fileName = u"kantu.exe";
    soft.valid = true;
  }
  void TearDown() override { engine::TheSoftDetail() = {}; }

  // The options of a window in `variant` whose logo fetch writes the PNG.
  static MainWindowOptions Options(int variant, int scene = 0) {
    MainWindowOptions o;
    o.variant = variant;
    o.scene = scene;
    o.resourceFolder = o.packageFolder = kResources;
    o.worker = [](WorkerLink& link) { link.Ready(u"软件"); };
    o.openPage = [](std::u16string_view) {};
    o.fetchLogo = [](std::u16string_view, std::u16string_view path) {
      return platform::WriteWholeFile(path, LogoBytes()) == 0;
    };
    return o;
  }

  testsupport::BuiltInUi ui_;
  testsupport::BuiltInUiTables tables_;
};

// The control's line of the tree dump (an image's tells its skin).
std::string Look(uifw::VuxHostCore& w, int32_t id) {
  const uifw::CVuxWindow* c = w.FindCtrl(id);
  return c ? c->Describe() : "(none)";
}

bool Has(const std::string& line, const std::string& what) {
  return line.find(what) != std::string::npos;
}

platform::Size WindowSize(platform::WindowHandle window) {
  const Rect r = platform::WindowRect(window);
  return {r.width(), r.height()};
}

// Each variant's look during the download and on its error page: the
// window's size and the controls that tell the variants apart.
TEST_F(VariantLooks, EachVariantAndItsErrorPage) {
  struct Case {
    int variant;
    platform::Size size;
    std::vector<std::pair<int32_t, std::string>> look, error;
  };
  const Case cases[] = {
      {1,
       {602, 402},
       {{3, "skin=varover_mainbg_new"},
        {604, "storageimage id=604"},
        {606, "看图王纯净安全安装"},
        {601, "hidden"}},
       {{3, "skin=mainbg_error_new"}, {604, "hidden"}, {606, "hidden"}}},
      {2,
       {602, 402},
       {{3, "skin=downloader_progressbar"}, {509, "软件正在下载安装...."}},
       {{3, "skin=downloader_error"},
        {507, "安装遇到问题，请重新到网站下载"},
        {509, "hidden"},
        {508, "退出安装"}}},
      {3,
       {409, 520},
       {{3, "skin=radov_mainbg_new"}, {701, "版本号："}, {702, "文件大小："}, {606, "看图王\""}},
       {{605, "skin=radov_exclamation"}, {604, "hidden"}, {507, "razor_varover_error_title"}}},
      {4,
       {458, 314},
       {{602, "skin=oxtrel_logo"}, {603, "Oxtrel在线安装"}},
       {{507, "当前网络断开，请稍后重试"}, {3, "skin=mainbg_banner0"}}},
      {5,
       {600, 440},
       {{3, "skin=scene5_bg"},
        {602, "skin=scene5_logo"},
        {612, "storageimage id=612"},
        {614, "正在为您安装 看图王"}},
       {{615, "hidden"}, {507, "rect=0,268,600,300"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("variant " + std::to_string(c.variant));
    platform::RemoveFile(std::u16string(kResources) + u"\\softtemprory.png");
    if (c.variant != 5)
      platform::WriteWholeFile(std::u16string(kResources) + u"\\softtemprory.png", LogoBytes());
    std::ifstream ico(std::string(ZENTREL_SOURCE_DIR) + "/res/channels/sample/install_res/soft.ico",
                      std::ios::binary);
    std::stringstream icon;
    icon << ico.rdbuf();
    platform::WriteWholeFile(std::u16string(kResources) + u"\\soft.ico", icon.str());
    KDetectorMainDlg w(Options(c.variant));
    const std::string name = "variant" + std::to_string(c.variant);
    UiScript script;
    script
        .Do([&] {
          // Scene 5 shows itself; the others wait for the tray. The
          // two-stage looks wear the soft's icon.
          EXPECT_EQ(platform::IsWindowShown(w.window()), c.variant == 5);
          EXPECT_EQ(
              platform::sim::WindowIconFile(w.window()),
              c.variant == 1 || c.variant == 3 ? std::u16string(kResources) + u"\\soft.ico" : u"");
          platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown);
        })
        .Do([&] {
          EXPECT_EQ(WindowSize(w.window()).width, c.size.width);
          EXPECT_EQ(WindowSize(w.window()).height, c.size.height);
          for (const auto& [id, what] : c.look) EXPECT_TRUE(Has(Look(w, id), what)) << Look(w, id);
          for (int32_t id : {604, 612})
            if (Has(Look(w, id), "storageimage") && !Has(Look(w, id), "hidden"))
              EXPECT_TRUE(Has(Look(w, id), "rect=")) << Look(w, id);
          platform::PostWindowMessage(w.window(), engine::kMsgDownloadProgress, 30, 0);
        })
        .Do([&] {
          testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), name + "_main");
          platform::PostWindowMessage(w.window(), engine::kMsgEngineError, 1, 0);
        })
        .Do([&] {
          EXPECT_TRUE(w.errorShown());
          for (const auto& [id, what] : c.error) EXPECT_TRUE(Has(Look(w, id), what)) << Look(w, id);
          testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), name + "_error");
          platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
        });
    EXPECT_EQ(w.RunModal(0), 2);
  }
}

// Each look shows the soft's logo when its file decodes (PNG or JPEG) and
// the default icon when it does not: never an empty place
// (variant5_jpeg_logo.png, variant3_logo_not_a_picture.png).
TEST_F(VariantLooks, LogoOrTheDefaultIconByWhetherTheFileDecodes) {
  struct Case {
    int variant;
    const char* what;
    std::string bytes;
    int32_t logo, icon;  // the soft logo's control and the default icon's
    bool decodes;
    const char* picture;
  };
  const Case cases[] = {
      {1, "png", LogoBytes(), 604, 605, true, nullptr},
      {1, "jpeg", JpegLogoBytes(), 604, 605, true, nullptr},
      {1, "not a picture", kNotAPicture, 604, 605, false, nullptr},
      {3, "jpeg", JpegLogoBytes(), 604, 605, true, nullptr},
      {3, "not a picture", kNotAPicture, 604, 605, false, "variant3_logo_not_a_picture"},
      {5, "jpeg", JpegLogoBytes(), 612, 613, true, "variant5_jpeg_logo"},
      {5, "not a picture", kNotAPicture, 612, 613, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.variant) + " " + c.what);
    ASSERT_FALSE(c.bytes.empty());
    const std::u16string file = std::u16string(kResources) + u"\\softtemprory.png";
    platform::WriteWholeFile(file, c.bytes);
    MainWindowOptions o = Options(c.variant);
    o.fetchLogo = [&](std::u16string_view, std::u16string_view path) {
      return platform::WriteWholeFile(path, c.bytes) == 0;
    };
    KDetectorMainDlg w(o);
    UiScript script;
    script
        .Do([&] {
          platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown);
        })
        .Do([&] {
          EXPECT_EQ(w.IsCtrlVisible(c.logo), c.decodes) << Look(w, c.logo);
          EXPECT_EQ(w.IsCtrlVisible(c.icon), !c.decodes) << Look(w, c.icon);
          if (c.picture)
            testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), c.picture);
          platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
        });
    EXPECT_EQ(w.RunModal(0), 2);
  }
}

// The banners' rotation (timer 2, `imagecounts` 3) leaves the looks that
// bring their own picture alone; the driver-product look keeps the plain
// banners and so their rotation.
TEST_F(VariantLooks, BannerRotationLeavesTheLooksAlone) {
  platform::sim::ManualClock clock;
  struct Case {
    int variant;
    const char* skin;  // image 3's skin after two rotations' time
  } cases[] = {
      {1, "varover_mainbg_new"}, {2, "downloader_progressbar"}, {3, "radov_mainbg_new"},
      {5, "scene5_bg"},          {4, "mainbg_banner2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    MainWindowOptions o = Options(c.variant);
    o.imageCount = 3;
    KDetectorMainDlg w(o);
    UiScript script;
    script.WaitPosted(0).Advance(5000).Advance(5000).Do([&] {
      EXPECT_TRUE(Has(Look(w, 3), std::string("skin=") + c.skin)) << Look(w, 3);
      platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
    });
    EXPECT_EQ(w.RunModal(0), 2);
  }
}

// The choice window shows the soft's logo when it arrived and decodes (a
// JPEG too), else the default icon; the search portal without a soft shows
// the default icon in the ring that would otherwise stay empty
// (choice_jpeg_logo.png, choice_portal.png).
TEST_F(VariantLooks, ChoiceWindowShowsTheLogoOrTheDefaultIcon) {
  struct Case {
    const char* what;
    bool portal, softId;
    std::string logo;  // what the logo's download writes ("": nothing arrives)
    bool logoShown;
    const char* picture;
  };
  const Case cases[] = {
      {"jpeg logo", false, true, JpegLogoBytes(), true, "choice_jpeg_logo"},
      {"logo that does not decode", false, true, kNotAPicture, false, nullptr},
      {"portal without a soft", true, false, "", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RemoveFile(std::u16string(kResources) + u"\\softtemprory.png");
    ChoiceWindowOptions choice;
    choice.searchPortalMode = c.portal;
    choice.softIdKnown = c.softId;
    choice.packageFolder = kResources;
    choice.report = [](int, int) {};
    choice.fetchLogo = [&](std::u16string_view, std::u16string_view path) {
      return !c.logo.empty() && platform::WriteWholeFile(path, c.logo) == 0;
    };
    KDetectorMainDlgShell shell(std::move(choice));
    UiScript script;
    script.WaitUntil([&] { return platform::IsWindowShown(shell.window()); }, 2000).Do([&] {
      EXPECT_EQ(shell.IsCtrlVisible(100), c.logoShown);
      EXPECT_EQ(shell.IsCtrlVisible(1001), !c.logoShown);
      if (c.picture)
        testsupport::SaveScreenshot(platform::CaptureWindowPixels(shell.window()), c.picture);
      shell.EndModal(0);
    });
    EXPECT_EQ(shell.RunModal(0), 0);
  }
}

// Variant 1 in scene 1 (the normal install chosen): the common install
// background, the logo and the title beside each other above the bar.
TEST_F(VariantLooks, SoftwareManagerLookInSceneOne) {
  KDetectorMainDlg w(Options(1, 1));
  UiScript script;
  script
      .Do([&] { platform::sim::ClickTrayIcon(w.window(), kTrayIconId, platform::kWmLButtonDown); })
      .Do([&] {
        EXPECT_TRUE(Has(Look(w, 3), "skin=varover_common_install_ui")) << Look(w, 3);
        EXPECT_TRUE(Has(Look(w, 606), "rect=170,135,514,163")) << Look(w, 606);
        EXPECT_TRUE(Has(Look(w, 200), "rect=0,220,602,398")) << Look(w, 200);
        testsupport::SaveScreenshot(platform::CaptureWindowPixels(w.window()), "variant1_scene1");
        platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0);
      });
  EXPECT_EQ(w.RunModal(0), 2);
}

// Scene 5's halo turns through its 24 frames every 83 ms, from frame 0 on
// the first tick, while the icon frame rises 11 pixels and sinks back, one
// pixel a tick.
TEST_F(VariantLooks, SceneFiveAnimationOnTheVirtualClock) {
  platform::sim::ManualClock clock;
  KDetectorMainDlg w(Options(5));
  std::vector<int> frames, tops;
  UiScript script;
  script.WaitPosted(0);
  for (int i = 0; i < 30; ++i)
    script.Advance(83).Do([&] {
      frames.push_back(dynamic_cast<uifw::CVuxImageWnd*>(w.FindCtrl(610))->sub());
      tops.push_back(w.FindCtrl(611)->rect().top);
    });
  script.Do([&] { platform::PostWindowMessage(w.window(), engine::kMsgEndRun, 0, 0); });
  EXPECT_EQ(w.RunModal(0), 2);
  ASSERT_EQ(frames.size(), 30u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i], static_cast<int>(i % 24)) << i;
    const int tick = static_cast<int>(i + 1) % 22;  // 0 … 11 … 1, then again
    const int offset = tick <= 11 ? tick : 22 - tick;
    EXPECT_EQ(tops[i], 109 - offset) << i;
  }
}

// The choice window's forms and answers: which result, which scene the
// main window then gets, and the UI events queued on the way.
TEST_F(VariantLooks, ChoiceWindowResultsSceneAndEvents) {
  struct Case {
    const char* what;
    bool portal, softId, valid;
    int32_t click;  // the control clicked
    int warning;    // the normal-install warning's answer
    int confirm;    // the exit confirmation's answer
    int result, scene;
    bool main;
    std::vector<int> events;
  };
  const Case cases[] = {
      {"safe install", false, true, true, 1002, 0, 0, kChoiceSafe, 0, true, {4, 6}},
      {"logo clicked", false, true, true, 1001, 0, 0, kChoiceSafe, 0, true, {4, 6}},
      {"normal, confirmed",
       false,
       true,
       true,
       1005,
       kMsgboxFirstButton,
       0,
       kChoiceNormal,
       1,
       true,
       {4, 7, 9}},
      {"normal, switched",
       false,
       true,
       true,
       1005,
       kMsgboxSecondButton,
       0,
       kChoiceSwitchedSafe,
       0,
       true,
       {4, 7, 8}},
      {"portal normal: no warning", true, false, true, 1005, 0, 0, kChoiceNormal, 1, true, {4, 7}},
      {"closed", true, false, true, 103, 0, kMsgboxFirstButton, kChoiceClosed, 0, false, {4, 5}},
      {"no details: exit", false, true, false, 110, 0, 0, kChoiceErrorExit, 0, false, {4, 11}},
      {"plain form",
       false,
       false,
       true,
       1006,
       kMsgboxFirstButton,
       0,
       kChoiceNormal,
       1,
       true,
       {4, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::TheSoftDetail().valid = c.valid;
    app::TheRunContext().channel.scene = 3;
    std::vector<int> events;
    int warned = 0;
    ChoiceWindowOptions choice;
    choice.searchPortalMode = c.portal;
    choice.softIdKnown = c.softId;
    choice.confirmExit = [&](platform::WindowHandle) { return c.confirm; };
    choice.warnNormalInstall = [&](platform::WindowHandle) { return ++warned, c.warning; };
    // The default icon stands in for a logo that did not arrive.
    choice.fetchLogo = [&](std::u16string_view, std::u16string_view path) {
      return c.click != 1001 && platform::WriteWholeFile(path, LogoBytes()) == 0;
    };
    choice.report = [&](int action, int value) {
      EXPECT_EQ(value, 2);
      events.push_back(action);
    };
    // The person at the desk: the window's picture once it shows, then a
    // click on the control.
    auto runChoice = [&](ChoiceWindowOptions o) {
      KDetectorMainDlgShell shell(std::move(o));
      UiScript script;
      script.WaitUntil([&] { return platform::IsWindowShown(shell.window()); }, 2000)
          .Do([&] {
            EXPECT_EQ(WindowSize(shell.window()).width, 409);
            testsupport::SaveScreenshot(platform::CaptureWindowPixels(shell.window()),
                                        std::string("choice_") +
                                            (c.portal   ? "portal"
                                             : c.softId ? "soft"
                                                        : "plain") +
                                            (c.valid ? "" : "_error"));
          })
          .Click([&] { return shell.ControlScreenCentre(c.click); });
      return shell.RunModal(0);
    };
    MainWindowOptions main = Options(c.portal ? 3 : 1, 3);
    bool ran = false;
    int scene = -1;
    const int result = RunTwoStageFlow(main, choice, runChoice, [&](MainWindowOptions o) {
      ran = true;
      scene = o.scene;
      return 0;
    });
    EXPECT_EQ(ran, c.main);
    EXPECT_EQ(result, c.main ? 0 : c.result);
    if (c.main) {
      EXPECT_EQ(scene, c.scene);
      EXPECT_EQ(app::TheRunContext().channel.scene, c.scene);
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(warned, !c.portal && (c.click == 1005 || c.click == 1006) ? 1 : 0);
  }
  app::TheRunContext().channel.scene = 0;
}

// While the product is there the choice is not asked: the main window runs
// in scene 1.
TEST_F(VariantLooks, NoChoiceWhileTheProductIsThere) {
  platform::RegKey key;
  ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine, u"SOFTWARE\\halvane\\antivirus",
                       platform::RegView::Key32),
            0);
  key.SetValue(u"ProgramPath", platform::RegValue::Sz(u"C:\\Vorel"));
  platform::MakeDirectories(u"C:\\Vorel");
  for (const char16_t* f : {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"})
    platform::WriteWholeFile(std::u16string(u"C:\\Vorel\\") + f, "MZ");
  bool asked = false;
  int scene = -1;
  EXPECT_EQ(RunTwoStageFlow(
                Options(1), {}, [&](ChoiceWindowOptions) { return asked = true, kChoiceSafe; },
                [&](MainWindowOptions o) { return scene = o.scene, 2; }),
            2);
  EXPECT_FALSE(asked);
  EXPECT_EQ(scene, 1);
  platform::DeleteTree(u"C:\\Vorel");
  app::TheRunContext().channel.scene = 0;
}

}  // namespace
}  // namespace ui
