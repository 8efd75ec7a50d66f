// The channel image and the software-manager decision on a simulated
// machine, the images and the area document served by the local services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/install_log.h"
#include "app/run_context.h"
#include "engine/channel_image.h"
#include "engine/install_config_mgr.h"
#include "engine/soft_detail.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "telemetry/city_lookup.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testsupport::Services;
using testsupport::sim::TestMachine;

constexpr char16_t kFolder[] = u"C:\\work\\install_res";

class ChannelImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::MakeDirectories(kFolder));
    context_.WorkingFolder = u"C:\\work\\";
  }
  void TearDown() override {
    SetChannelImageBase(u"");
    SetConfigServerBase(u"");
    telemetry::SetCityIdBase(u"");
    TheSoftDetail() = {};
  }
  // Serves `relative` under the case's folder of the services' files.
  static void Serve(const std::string& folder, const std::string& relative,
                    const std::string& body) {
    const fs::path path = fs::path(Services().root_dir()) / "channel-image" / folder / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << body;
  }
  // A picture that decodes, told apart from the others by what follows its
  // end (decoders stop reading there).
  static std::string Picture(const std::string& name) {
    static const std::string png =
        testsupport::ReadHostFile(std::string(ZENTREL_SOURCE_DIR) + "/res/images/48.png");
    return png + name;
  }
  TestMachine machine_;
  app::RunContext context_;
};

// Per source: which image is asked for, where it goes, the result, and
// whether the machine's city puts it in the channel's restricted area.
TEST_F(ChannelImage, ImageAndAreaBySource) {
  REQUIRE_LOCAL_SERVICES();
  struct Case {
    const char* what;
    int source;
    const char16_t* softId;
    const char* area;       // the area document, null: none served
    const char* city;       // the city path of the city service ("answer/empty": no city)
    const char* requested;  // the image asked for, null: none
    const char16_t* file;   // where it lands
    bool result, restricted;
  };
  const char* inArea = R"({"popstyle":1,"area":"310000,440300"})";
  const Case cases[] = {
      {"plain look", 0, u"", nullptr, "city/110100", "716.png", u"100.png", true, false},
      {"scene 5", 5, u"", nullptr, "city/110100", "716.png", u"100.png", true, false},
      {"driver product with a soft", 4, u"123", nullptr, "city/110100", "oxtrel.png", u"100.png",
       true, false},
      {"a soft outside source 4", 0, u"123", nullptr, "city/110100", nullptr, nullptr, false,
       false},
      {"search portal", 3, u"", inArea, "city/310000", nullptr, nullptr, false, false},
      {"city in the area", 1, u"", inArea, "city/310000", "ald_716.png", u"110.png", true, true},
      {"city elsewhere", 2, u"", inArea, "city/110100", "ald2_716.png", u"110.png", true, false},
      {"popstyle 0 leaves the area unread", 1, u"", R"({"popstyle":0,"area":"110100"})",
       "city/110100", "ald2_716.png", u"110.png", true, false},
      {"an unknown city counts as in it", 1, u"", R"({"popstyle":0,"area":""})", "answer/empty",
       "ald_716.png", u"110.png", true, true},
      {"no area document", 7, u"", nullptr, "city/110100", "ald2_716.png", u"110.png", true, false},
      {"area document not JSON", 1, u"", "<html>", "city/110100", "ald2_716.png", u"110.png", true,
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::to_string(n++);
    for (const char* image : {"716.png", "oxtrel.png", "ald_716.png", "ald2_716.png"})
      Serve(folder, std::string("sem/installer/") + image, Picture(image));
    if (c.area) Serve(folder, "aldconfig/area.dat", c.area);
    const std::string base = "/files/channel-image/" + folder;
    SetChannelImageBase(Services().http_url16(base));
    SetConfigServerBase(Services().http_url16(base));
    telemetry::SetCityIdBase(Services().http_url16(std::string("/") + c.city));
    for (const char16_t* f : {u"\\100.png", u"\\110.png"})
      platform::RemoveFile(std::u16string(kFolder) + f);
    context_.source = c.source;
    context_.softId = c.softId;
    context_.inRestrictedArea = false;
    const size_t before = Services().RequestLog().size();

    EXPECT_EQ(FetchChannelImage(context_, 716, kFolder), c.result);
    EXPECT_EQ(context_.inRestrictedArea, c.restricted);
    std::vector<std::string> images;
    const auto log = Services().RequestLog();
    for (size_t i = before; i < log.size(); ++i) {
      const std::string path = log[i]["path"].asString();
      // The download asks for the length first: one image, two requests.
      const std::string name = path.substr(path.rfind('/') + 1);
      if (path.find("/sem/installer/") != std::string::npos &&
          (images.empty() || images.back() != name))
        images.push_back(name);
    }
    EXPECT_EQ(images,
              c.requested ? std::vector<std::string>{c.requested} : std::vector<std::string>{});
    if (c.file) {
      std::string body;
      EXPECT_EQ(platform::ReadWholeFile(std::u16string(kFolder) + u"\\" + c.file, body), 0);
      EXPECT_EQ(body, Picture(c.requested));
    }
  }
}

// An image the server does not have, or a packet folder that is not there,
// gives false: the built-in look is used.
TEST_F(ChannelImage, MissingImageOrFolderFails) {
  REQUIRE_LOCAL_SERVICES();
  SetChannelImageBase(Services().http_url16("/files/channel-image/none"));
  SetConfigServerBase(Services().http_url16("/files/channel-image/none"));
  telemetry::SetCityIdBase(Services().http_url16("/city/110100"));
  for (int source : {0, 1}) {
    context_.source = source;
    EXPECT_FALSE(FetchChannelImage(context_, 716, kFolder)) << source;
    EXPECT_FALSE(FetchChannelImage(context_, 716, u"C:\\work\\missing")) << source;
    EXPECT_FALSE(platform::DirectoryExists(u"C:\\work\\missing"));
  }
}

// The picture replaces the packet's own only when it arrived whole and
// decodes: a download that fails or brings no picture leaves the packet's
// picture byte for byte (a transfer cut off mid-way: DownloadToFile's tests).
TEST_F(ChannelImage, FailedDownloadKeepsThePacketsPicture) {
  REQUIRE_LOCAL_SERVICES();
  const std::u16string own = std::u16string(kFolder) + u"\\100.png";
  const std::string original = Picture("the packet's own");
  telemetry::SetCityIdBase(Services().http_url16("/city/110100"));
  context_.source = 0;
  int n = 0;
  for (const char* served : {"", "<html>busy</html>"}) {
    SCOPED_TRACE(served);
    ASSERT_EQ(platform::WriteWholeFile(own, original), 0);
    const std::string folder = "keep" + std::to_string(n++);
    if (*served) Serve(folder, "sem/installer/716.png", served);
    SetChannelImageBase(Services().http_url16("/files/channel-image/" + folder));
    SetConfigServerBase(Services().http_url16("/files/channel-image/" + folder));
    EXPECT_FALSE(FetchChannelImage(context_, 716, kFolder));
    std::string body;
    ASSERT_EQ(platform::ReadWholeFile(own, body), 0);
    EXPECT_EQ(body, original);
    EXPECT_EQ(platform::ListDirectory(kFolder).size(), 1u) << "a temporary file is left";
  }
}

TEST(AreaDocument, Reading) {
  struct Case {
    const char* body;
    int popstyle;
    const char16_t* area;
  };
  const Case cases[] = {
      {R"({"popstyle":1,"area":"上海,310000"})", 1, u"上海,310000"},
      {R"({"popstyle":7,"area":"x"})", 1, u"x"},
      {R"({"popstyle":0,"area":"x"})", 0, u""},
      {R"({"area":"x"})", 0, u""},
      {R"({"popstyle":"1","area":"x"})", 0, u""},
      {R"({"popstyle":1,"area":5})", 1, u""},
      {"[1,2]", 0, u""},
      {"", 0, u""},
      {"not json", 0, u""},
  };
  for (const Case& c : cases) {
    const AreaDocument area = ParseAreaDocument(c.body);
    EXPECT_EQ(area.popstyle, c.popstyle) << c.body;
    EXPECT_EQ(area.area, c.area) << c.body;
  }
}

// The software-manager route: never for variants 2 and 5 or without
// complete soft details; then when the product is there, the driver product
// under variant 4, or scene 1.
TEST_F(ChannelImage, SoftwareManagerDecision) {
  auto vorel = [](bool present) {
    platform::RegKey key;
    if (!present) {
      platform::DeleteTree(u"C:\\Vorel");
      return;
    }
    ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine, u"SOFTWARE\\halvane\\antivirus",
                         platform::RegView::Key32),
              0);
    key.SetValue(u"ProgramPath", platform::RegValue::Sz(u"C:\\Vorel"));
    platform::MakeDirectories(u"C:\\Vorel");
    for (const char16_t* f : {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"})
      platform::WriteWholeFile(std::u16string(u"C:\\Vorel\\") + f, "MZ");
  };
  auto oxtrel = [](bool present) {
    if (!present) {
      platform::DeleteTree(u"C:\\Oxtrel");
      return;
    }
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine,
                         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Oxtrel",
                         platform::RegView::Key32),
              0);
    key.SetValue(u"DisplayIcon", platform::RegValue::Sz(u"C:\\Oxtrel\\oxtrel.exe"));
    platform::MakeDirectories(u"C:\\Oxtrel");
    for (const char16_t* f : {u"oxtrel.exe", u"oxtrelupdate.exe"})
      platform::WriteWholeFile(std::u16string(u"C:\\Oxtrel\\") + f, "MZ");
  };
  struct Case {
    const char* what;
    int source;
    bool softId, valid, product, driver;
    int scene;
    bool expected;
  };
  const Case cases[] = {
      {"product there", 0, true, true, true, false, 0, true},
      {"variant 2 never", 2, true, true, true, false, 1, false},
      {"variant 5 never", 5, true, true, true, false, 1, false},
      {"no soft id", 0, false, true, true, false, 1, false},
      {"details not read", 0, true, false, true, false, 1, false},
      {"driver product under 4", 4, true, true, false, true, 0, true},
      {"driver product elsewhere", 1, true, true, false, true, 0, false},
      {"scene 1", 3, true, true, false, false, 1, true},
      {"nothing applies", 1, true, true, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorel(c.product);
    oxtrel(c.driver);
    context_.source = c.source;
    context_.softId = c.softId ? u"123" : u"";
    context_.channel.scene = c.scene;
    TheSoftDetail().valid = c.valid;
    EXPECT_EQ(UseSoftwareManager(context_), c.expected);
  }
}

}  // namespace
}  // namespace engine
