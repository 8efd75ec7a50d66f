// The software-manager and app-store route on simulated machines against the
// local services' SEM, store and soft-detail stand-ins (tests/fixtures/store):
// what was asked is read back from the server's request log, what was started
// from the machine's journal, the app-store records from the collector.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/install_config.h"
#include "app/install_log.h"
#include "app/run_context.h"
#include "base/text.h"
#include "engine/app_store.h"
#include "engine/detector.h"
#include "engine/package_path.h"
#include "engine/soft_detail.h"
#include "net/http_request.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "support/sim/telemetry_tool.h"
#include "telemetry/install_report.h"
#include "telemetry/report_identity.h"

namespace engine {
namespace {

using cf::text::ToUtf8;
using testsupport::Services;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr uint64_t kMiB = 1ull << 20;
constexpr char16_t kVorelFolder[] = u"C:\\Program Files (x86)\\Halvane\\Vorel";

MachineBuilder Machine() {
  MachineBuilder builder;
  builder.TempFolder("C:\\Users\\u\\AppData\\Local\\Temp\\")
      .Drive('C', "fixed", 100 * kMiB)  // too little room for the store package
      .Drive('D', "fixed", 50000 * kMiB);
  Json::Value env;
  env["TEMP"] = "C:\\Users\\u\\AppData\\Local\\Temp";
  builder.Set("environment", env);
  return builder;
}

class AppStore : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    machine_ = std::make_unique<TestMachine>(Machine());
    ASSERT_EQ(app::TheInstallLog().Start(u"C:\\zent.log"), 0);
    const std::string ca = testsupport::LocalServices::ca_file();
    net::SetTrustedAuthorityFile(std::u16string(ca.begin(), ca.end()));
    ResetAppStoreForTesting();
    SetSemServiceBase(Services().https_url16(""));
    SetStoreServiceBase(Services().https_url16(""));
    SetSoftDetailBase(Services().https_url16(""));
    telemetry::SetCollectorBase(Services().http_url16(""));
    app::TheRunContext().softId = u"70005922";
  }
  void TearDown() override {
    app::TheInstallLog().Stop();
    ResetAppStoreForTesting();
    SetSemServiceBase(u"");
    SetStoreServiceBase(u"");
    SetSoftDetailBase(u"");
    telemetry::SetCollectorBase(u"");
    telemetry::SetProcessReportIdentity({});
    app::TheRunContext().softId.clear();
    TheSoftDetail() = {};
    app::TheInstallConfig().Load(u"C:\\none\\installconfig.ini");
  }

  std::vector<Json::Value> Journal(const std::string& kind) const {
    return machine_->Journal(kind);
  }
  static size_t Count(const std::string& path) { return Services().RequestsFor(path).size(); }
  // Report URL paths (with their query) the server answered since `from`.
  static std::vector<std::string> ReportTargets(size_t from) {
    std::vector<std::string> out;
    const auto log = Services().RequestLog();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i]["path"].asString().rfind("/store/report/", 0) == 0)
        out.push_back(log[i]["target"].asString());
    return out;
  }
  // (kind, number, flag, result) of this machine's app-store records, and
  // their soft ids and names.
  struct Detail {
    std::vector<int> values;
    std::string id, name, fileName;
  };
  std::vector<Detail> Details() const {
    const std::string idex = ToUtf8(telemetry::ProcessReportIdentity().idex);
    std::vector<Detail> out;
    for (const Json::Value& line :
         testsupport::RunTelemetryTool({Services().collector_store()}).lines) {
      if (line["blocks"][0]["fields"]["idex"].asString() != idex ||
          line["blocks"][1]["name"].asString() != "detail")
        continue;
      const Json::Value& f = line["blocks"][1]["fields"];
      out.push_back({{f["kind"].asInt(), std::stoi(f["number"].asString()), f["flag"].asInt(),
                      f["result"].asInt()},
                     f["id"].asString(),
                     f["name"].asString(),
                     f["fileName"].asString()});
    }
    return out;
  }
  // The folder a launch journal entry's program was started from, which
  // must be a new protected folder under D:\zenttemp\ holding nothing but
  // the program; the program's file name.
  std::u16string StartedFile(const Json::Value& launch) const {
    std::string line = launch["command_line"].asString();
    if (line.size() < 2 || line[0] != '"') return u"(no quoted program)";
    const std::u16string program = cf::text::FromUtf8(line.substr(1, line.find('"', 1) - 1));
    const size_t slash = program.find_last_of(u'\\');
    const std::u16string folder = program.substr(0, slash);
    EXPECT_EQ(folder.rfind(u"D:\\zenttemp\\", 0), 0u) << line;
    EXPECT_NE(folder, u"D:\\zenttemp") << line;
    EXPECT_TRUE(IsPackageFolder(folder)) << line;
    const auto entries = platform::ListDirectory(folder);
    EXPECT_EQ(entries.size(), 1u) << line;
    bool made = false;
    for (const Json::Value& f : Journal("private_folder"))
      made = made || (f["path"].asString() == ToUtf8(folder) && f["made"].asBool() &&
                      f["result"].asInt() == 0);
    EXPECT_TRUE(made) << "made in one step with the protected list: " << line;
    return program.substr(slash + 1);
  }
  void CompleteSoftDetail() {
    ASSERT_TRUE(LookupSoftDetail(u"70005922"));
    EXPECT_EQ(TheSoftDetail().fileName, u"vorel_store.exe");
  }

  std::unique_ptr<TestMachine> machine_;
};

// What the SEM service's answer must hold before the route is considered.
TEST_F(AppStore, SemInformationAcceptedOnlyWhenComplete) {
  struct Case {
    int softId;
    bool accepted;
    bool isSem;
  };
  const Case cases[] = {{70005922, true, true},   {70005925, true, false},
                        {70005924, false, false},   // a file name that leaves its folder
                        {70005926, false, false},   // the answer is for another soft id
                        {70005927, false, false},   // ret 1
                        {70005928, false, false},   // no sign_info
                        {70005999, false, false}};  // 404
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softId);
    SemInfo info;
    int code = -1;
    EXPECT_EQ(RequestSemInfo(c.softId, info, &code), c.accepted);
    EXPECT_EQ(code, c.softId == 70005999 ? 404 : 0);
    if (c.accepted) {
      EXPECT_EQ(info.isSem, c.isSem);
    }
  }
  SemInfo info;
  ASSERT_TRUE(RequestSemInfo(70005922, info));
  EXPECT_EQ(info.semSoftwareId, u"987");
  EXPECT_EQ(info.fileName, u"vorel_store.exe");
  EXPECT_EQ(info.fileMd5.size(), 32u);
  EXPECT_EQ(info.fileSize, 38);
  EXPECT_EQ(info.timestampMs, u"1700000000123");
  // The server checked the members and the content type.
  const auto requests = Services().RequestsFor("/sem/lenovomm/get_software_sem_info");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["check"].asString(), "ok");
  EXPECT_NE(requests.back()["body_text"].asString().find("\"software_id\": 70005922"),
            std::string::npos)
      << requests.back()["body_text"];
}

// The full preparation, then the install: the package on a drive with room,
// checked, started; the report URLs in order per kind; the app-store records.
TEST_F(AppStore, StoreRouteDownloadsChecksStartsAndReports) {
  CompleteSoftDetail();
  KMain engine(7);
  engine.FillReportChannel(233, 716);
  EXPECT_TRUE(ShouldPrepareAppStore());
  const size_t before = Services().RequestLog().size();
  ASSERT_TRUE(PrepareAppStore(70005922));
  EXPECT_FALSE(ShouldPrepareAppStore()) << "the route is active";
  const AppStoreRecord record = TheAppStoreRecord();
  EXPECT_EQ(record.softId, 70005922);
  EXPECT_EQ(record.fileName, u"vorel_store.exe");
  const auto checks = Services().RequestsFor("/advertappservice/api/adAppCheck");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks.back()["check"].asString(), "ok");  // members and types as agreed
  EXPECT_EQ(testsupport::HeaderValue(checks.back(), "Content-Type"), "application/json");

  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), 0);
  const auto launches = Journal("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(StartedFile(launches[0]), u"vorel_store.exe") << launches[0];
  EXPECT_EQ(ReportTargets(before),
            (std::vector<std::string>{"/store/report/1/1", "/store/report/1/2", "/store/report/2/1",
                                      "/store/report/3/1", "/store/report/3/2?status=1"}));
  const auto details = Details();
  ASSERT_EQ(details.size(), 7u);
  const std::vector<std::vector<int>> values = {{4, 0, 3, 0}, {5, 0, 3, 0}, {1, 1, 1, 0},
                                                {1, 2, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0},
                                                {3, 2, 0, 0}};
  for (size_t i = 0; i < details.size(); ++i) {
    EXPECT_EQ(details[i].values, values[i]) << i;
    EXPECT_EQ(details[i].id, "70005922");
    EXPECT_EQ(details[i].name, "Vorel 商店版");
  }
  EXPECT_EQ(details[2].fileName, "vorel_store.exe");
}

// The soft's name goes into titles and laid-out texts: however long the
// catalogue's answer, a sane length of it is kept.
TEST_F(AppStore, SoftNameIsCutToASaneLength) {
  ASSERT_TRUE(LookupSoftDetail(u"70005932"));
  EXPECT_EQ(TheSoftDetail().softname.size(), kSoftNameMaxChars);
  EXPECT_EQ(TheSoftDetail().softname.substr(0, 7), u"名字很长的软件");
}

// Preparations that leave the route inactive, and start nothing.
TEST_F(AppStore, RouteStaysInactive) {
  CompleteSoftDetail();
  KMain engine(7);
  engine.FillReportChannel(233, 716);
  struct Case {
    const char* what;
    int softId;
    bool untrusted;
    size_t adAppChecks;  // requests the case sends to the store
  };
  const Case cases[] = {{"is_sem false", 70005925, false, 0},
                        {"traversal file name", 70005924, false, 0},
                        {"not promoted", 70005929, false, 1},
                        {"untrusted certificate", 70005922, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSemServiceBase(c.untrusted ? Services().untrusted_url16("") : Services().https_url16(""));
    const size_t checks = Count("/advertappservice/api/adAppCheck");
    EXPECT_FALSE(PrepareAppStore(c.softId));
    EXPECT_FALSE(AppStoreRouteActive());
    EXPECT_EQ(Count("/advertappservice/api/adAppCheck") - checks, c.adAppChecks);
    EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), kNoInstallRoute);
  }
  EXPECT_TRUE(Journal("launch").empty());
  EXPECT_FALSE(platform::FileExists(u"D:\\zenttemp\\evil.exe"));
  EXPECT_FALSE(platform::FileExists(u"evil.exe"));
}

// A standard user may have made D:\zenttemp\ earlier and left a library in
// it that the package would load with full rights: the package is
// downloaded into a new folder of its own, made with the protected list in
// one step, and started from there, or shown there in Explorer (started by
// its full path: a bare name is looked for in the download folder first).
// When that folder cannot be made, nothing is downloaded or started.
TEST_F(AppStore, StorePackageStartsOnlyFromAFreshProtectedFolder) {
  CompleteSoftDetail();
  KMain engine(7);
  engine.FillReportChannel(233, 716);
  ASSERT_TRUE(platform::MakeDirectories(u"D:\\zenttemp"));
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp\\version.dll", "planted"), 0);
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp\\vorel_store.exe", "planted"), 0);
  ASSERT_TRUE(PrepareAppStore(70005922));
  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), 0);
  const auto launches = Journal("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(StartedFile(launches[0]), u"vorel_store.exe");
  EXPECT_EQ(platform::FileSize(u"D:\\zenttemp\\vorel_store.exe"), 7) << "left alone";

  ASSERT_EQ(platform::WriteWholeFile(u"C:\\Windows\\explorer.exe", "MZ"), 0);
  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine, true), 0);
  const auto shown = Journal("shell");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["file"].asString(), "C:\\Windows\\explorer.exe");
  const std::string parameters = shown[0]["parameters"].asString();
  ASSERT_EQ(parameters.rfind("/select,", 0), 0u) << parameters;
  Json::Value as_launch;
  as_launch["command_line"] = "\"" + parameters.substr(8) + "\" ";
  EXPECT_EQ(StartedFile(as_launch), u"vorel_store.exe");

  // A file where the folder must be: no protected folder, nothing fetched.
  ASSERT_TRUE(platform::DeleteTree(u"D:\\zenttemp"));
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp", "in the way"), 0);
  const size_t downloads = Count("/files/store/vorel_store.exe");
  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), kPackageFolderFailed);
  EXPECT_EQ(Journal("launch").size(), 1u);
  EXPECT_EQ(Count("/files/store/vorel_store.exe"), downloads);
}

TEST_F(AppStore, Md5MismatchStartsNothing) {
  CompleteSoftDetail();
  KMain engine(7);
  engine.FillReportChannel(233, 716);
  ASSERT_TRUE(PrepareAppStore(70005923));
  const size_t before = Services().RequestLog().size();
  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), kMd5Mismatch);
  EXPECT_TRUE(Journal("launch").empty());
  // Exposure and download were reported; the install was not.
  EXPECT_EQ(
      ReportTargets(before),
      (std::vector<std::string>{"/store/report/1/1", "/store/report/1/2", "/store/report/2/1"}));
}

TEST_F(AppStore, ReportListsAreBounded) {
  SemInfo info;
  ASSERT_TRUE(RequestSemInfo(70005931, info));
  AppStoreRecord record;
  ASSERT_TRUE(RequestAdAppCheck(info, record));
  EXPECT_TRUE(record.promoted);
  EXPECT_EQ(record.exposureUrls.size(), kMaxStoreReportUrls);
  ASSERT_EQ(record.downloadUrls.size(), 1u);  // the ftp address is dropped
  EXPECT_NE(record.downloadUrls[0].find("/store/report/2/1"), std::string::npos);
  EXPECT_TRUE(record.installUrls.empty());
}

// With the product's software manager present, it installs the soft (with
// the store id of the enabled mapping), and no app-store preparation runs.
TEST_F(AppStore, SoftwareManagerRoute) {
  platform::RegKey key;
  ASSERT_EQ(key.Create(platform::RegRoot::LocalMachine, u"software\\halvane\\antivirus",
                       platform::RegView::Key32),
            0);
  ASSERT_EQ(key.SetValue(u"ProgramPath", platform::RegValue::Sz(kVorelFolder)), 0);
  ASSERT_TRUE(platform::MakeDirectories(kVorelFolder));
  for (auto name : {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe", u"ostshop.exe"})
    ASSERT_EQ(platform::WriteWholeFile(std::u16string(kVorelFolder) + u"\\" + name, "MZ"), 0);
  const std::u16string ini = u"C:\\installconfig.ini";
  ASSERT_EQ(
      platform::WriteWholeFile(
          ini, "[instbysoftmgr]\npath=%VOREL%\\ostshop.exe\nparam=-install:%SOFTID% -src:132\n"),
      0);
  ASSERT_TRUE(app::TheInstallConfig().Load(ini));
  CompleteSoftDetail();
  const size_t mappings = Count("/sem/lenovomm/get_software_mapping");
  EXPECT_FALSE(ShouldPrepareAppStore());

  KMain engine(7);
  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), 0);
  EXPECT_EQ(Count("/sem/lenovomm/get_software_mapping") - mappings, 1u);
  const auto launches = Journal("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["command_line"].asString(),
            "\"C:\\Program Files (x86)\\Halvane\\Vorel\\ostshop.exe\"  -install:70005922 -src:132 "
            "-lenovoodd:987");
  // The mapping is asked once per process.
  EXPECT_EQ(InstallThroughSoftwareManagerOrStore(engine), 0);
  EXPECT_EQ(Count("/sem/lenovomm/get_software_mapping") - mappings, 1u);
}

}  // namespace
}  // namespace engine
