// The detector end to end on simulated machines against the local services:
// channel configurations dropped under the server's root, packages served
// from /files, the install log read back from the machine, the stage and
// check records read back from the collector, the launch and folder entries
// from the machine's journal.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/install_log.h"
#include "app/run_context.h"
#include "base/text.h"
#include "engine/app_store.h"
#include "engine/condition_rules.h"
#include "engine/detector.h"
#include "engine/detector_sequence.h"
#include "engine/install_config_mgr.h"
#include "engine/package_loader.h"
#include "engine/package_path.h"
#include "engine/soft_detail.h"
#include "net/md5.h"
#include "net/transfer.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/recording_window.h"
#include "support/services.h"
#include "support/sim/machine_builder.h"
#include "support/sim/telemetry_tool.h"
#include "telemetry/install_report.h"
#include "telemetry/report_identity.h"

namespace engine {
namespace {

using cf::text::FromUtf8;
using cf::text::ToUtf8;
using testsupport::Services;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr char16_t kTemp[] = u"C:\\Users\\u\\AppData\\Local\\Temp\\";
constexpr char kTempXml[] = "%TEMP%\\";
constexpr uint64_t kMiB = 1ull << 20;

std::string Md5Of(const std::string& bytes) {
  net::KMD5 md5;
  uint8_t digest[16];
  md5.HashBuffer(bytes.data(), bytes.size(), digest);
  net::Md5Digest d;
  std::copy(std::begin(digest), std::end(digest), d.begin());
  return net::Md5HexUpper(d);
}

MachineBuilder Machine(uint64_t c_free_mb = 50000, bool with_d = false) {
  MachineBuilder builder;
  builder.TempFolder("C:\\Users\\u\\AppData\\Local\\Temp\\").Drive('C', "fixed", c_free_mb * kMiB);
  if (with_d) builder.Drive('D', "fixed", 50000 * kMiB);
  Json::Value env;
  env["TEMP"] = "C:\\Users\\u\\AppData\\Local\\Temp";
  env["TMP"] = "C:\\Users\\u\\AppData\\Local\\Temp";
  builder.Set("environment", env);
  return builder;
}

// Check items of every test configuration: a flag file in the temporary
// folder (%TEMP%\<name>) holds the item.
//   1  yes.txt (always made)   2  no.txt (never made)   3  env.txt
std::string CheckSection() {
  std::string out = "<check>";
  const char* names[] = {"yes.txt", "no.txt", "env.txt"};
  for (int i = 0; i < 3; ++i)
    out += "<item id='" + std::to_string(i + 1) + "' name='flag" + std::to_string(i + 1) +
           "' value='1'><leaf id='1' mode='varexfile' path='%TEMP%' name='" + names[i] +
           "'/></item>";
  return out + "</check>";
}

// One <dlfile/>: moduletype and attributes as written.
struct Package {
  Package(std::string name_, std::string bytes_, std::string extra_ = "", std::string type_ = "exe",
          std::string md5_ = "")
      : name(std::move(name_)),
        bytes(std::move(bytes_)),
        extra(std::move(extra_)),
        type(std::move(type_)),
        md5(std::move(md5_)) {}
  std::string name;   // file name under the test's /files folder and in %TEMP%
  std::string bytes;  // what the server holds ("" : not on the server)
  std::string extra;  // further attributes
  std::string type;
  std::string md5;  // empty: the bytes' MD5
};

class Detector : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    if (Services().root_dir().empty()) GTEST_SKIP() << "no ZENTREL_SERVICES_ROOT";
    static int serial = 0;
    company_ = 900 + ++serial;
    folder_ = "det" + std::to_string(::getpid()) + "_" + std::to_string(serial);
    UseMachine(Machine());
    SetConfigServerBase(Services().http_url16(""));
    telemetry::SetCollectorBase(Services().http_url16(""));
    // Parameters with "-rs:" ask the store mapping: the stand-in knows none.
    ResetAppStoreForTesting();
    SetSemServiceBase(Services().http_url16(""));
  }
  void TearDown() override {
    app::TheInstallLog().Stop();
    SetConfigServerBase(u"");
    SetSemServiceBase(u"");
    ResetAppStoreForTesting();
    telemetry::SetCollectorBase(u"");
    telemetry::SetProcessReportIdentity({});
  }

  void UseMachine(const MachineBuilder& builder) {
    app::TheInstallLog().Stop();
    machine_.reset();
    machine_ = std::make_unique<TestMachine>(builder);
    ASSERT_TRUE(platform::MakeDirectories(kTemp));
    Flag(u"yes.txt");
    ASSERT_EQ(app::TheInstallLog().Start(u"C:\\zent.log"), 0);
  }
  static void Flag(std::u16string_view name) {
    ASSERT_EQ(platform::WriteWholeFile(std::u16string(kTemp) + std::u16string(name), "1"), 0);
  }

  std::string UrlPath(const std::string& name) const { return "/files/" + folder_ + "/" + name; }
  void Serve(const std::string& name, const std::string& bytes) const {
    const auto file = std::filesystem::path(Services().root_dir()) / folder_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string DlFile(const Package& p) const {
    return "<dlfile url='${http}" + UrlPath(p.name) + "' md5='" +
           (p.md5.empty() ? Md5Of(p.bytes) : p.md5) + "' moduletype='" + p.type +
           "' downloadtype='1' path='" + kTempXml + p.name + "' " + p.extra + "/>";
  }

  // The channel document of this test's company, tryno 1; its packages
  // served.
  void Channel(const std::vector<Package>& packages, const std::string& trynoAttrs = "",
               const std::string& run = "") {
    std::string files;
    for (const Package& p : packages) {
      if (!p.bytes.empty()) Serve(p.name, p.bytes);
      if (p.type == "run")
        files += "<dlfile moduletype='run' path='" + std::string(kTempXml) + p.name + "' " +
                 p.extra + "/>";
      else
        files += DlFile(p);
    }
    const std::string xml =
        "<?xml version='1.0' encoding='utf-8'?><root>" + CheckSection() + "<install><company id='" +
        std::to_string(company_) +
        "' version='2'><tryno id='1' version='7' Interval='0' softname='测试' " + trynoAttrs + ">" +
        files + "</tryno></company></install>" + (run.empty() ? "" : "<run>" + run + "</run>") +
        "</root>";
    const auto dir =
        std::filesystem::path(Services().root_dir()) / "seminstall" / std::to_string(company_);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "1.xml", std::ios::binary | std::ios::trunc) << xml;
  }

  // A detector for this test's context; packages are "started" by the
  // recorder below unless a test says otherwise.
  std::unique_ptr<KMain> Make(int ab = 50) {
    auto engine = std::make_unique<KMain>(7, context_);
    engine->SetAbDraw([ab] { return ab; });
    engine->SetPackageInstaller([this](const engine::DlFile& file, std::u16string_view param) {
      Started started{file.path, std::u16string(param), file.moduleType};
      // What lies beside it as it starts.
      for (const platform::DirEntry& e :
           platform::ListDirectory(file.path.substr(0, file.path.find_last_of(u'\\'))))
        started.beside.push_back(e.name);
      // The package is held: nobody may write it while it starts.
      platform::File writer;
      started.writeError = writer.Open(file.path, platform::File::Access::Write,
                                       platform::File::Disposition::OpenExisting);
      started_.push_back(started);
      auto code = codes_.find(ToUtf8(file.moduleType));
      return code == codes_.end() ? 0 : code->second;
    });
    engine->SetWindow(&window_);
    return engine;
  }

  // The install log's texts (without the time) so far; stops the log.
  std::vector<std::string> LogLines() {
    app::TheInstallLog().Stop();
    std::string bytes;
    platform::ReadWholeFile(u"C:\\zent.log", bytes);
    const std::string text = ToUtf8(platform::FromCodePage(936, bytes));
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      const size_t gap = line.find("  ");
      lines.push_back(gap == std::string::npos ? line : line.substr(gap + 2));
      at = end + 2;
    }
    return lines;
  }

  // Whether `expected` occur in `lines` in this order (others may lie
  // between).
  static ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                            const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& e : expected) {
      while (at < lines.size() && lines[at] != e) ++at;
      if (at == lines.size()) {
        std::string all;
        for (const auto& l : lines) all += "  [" + l + "]\n";
        return ::testing::AssertionFailure() << "missing in order: [" << e << "]\n" << all;
      }
      ++at;
    }
    return ::testing::AssertionSuccess();
  }
  static bool Contains(const std::vector<std::string>& lines, const std::string& what) {
    return std::find(lines.begin(), lines.end(), what) != lines.end();
  }

  // Stage and check records of this machine, in the order sent: the block's
  // name ("stage" or "check") and fields.
  struct Record {
    std::string table;
    Json::Value fields;
  };
  std::vector<Record> Records(const KMain& engine) const {
    const std::string idex = ToUtf8(telemetry::ProcessReportIdentity().idex);
    (void)engine;
    const testsupport::ToolRun run = testsupport::RunTelemetryTool({Services().collector_store()});
    std::vector<Record> out;
    for (const Json::Value& line : run.lines) {
      if (line["blocks"][0]["fields"]["idex"].asString() != idex) continue;
      const std::string table = line["blocks"][1]["name"].asString();
      if (table == "stage" || table == "check" || table == "pair")
        out.push_back({table, line["blocks"][1]["fields"]});
    }
    return out;
  }
  // (event, result, index) of the stage records.
  std::vector<std::vector<int>> Stages(const KMain& engine) const {
    std::vector<std::vector<int>> out;
    for (const Record& r : Records(engine))
      if (r.table == "stage")
        out.push_back(
            {r.fields["event"].asInt(), r.fields["result"].asInt(), r.fields["index"].asInt()});
    return out;
  }
  // (kind, result, value, extra) of the check records.
  std::vector<std::vector<int>> Checks(const KMain& engine) const {
    std::vector<std::vector<int>> out;
    for (const Record& r : Records(engine))
      if (r.table == "check")
        out.push_back({r.fields["kind"].asInt(), r.fields["result"].asInt(),
                       r.fields["value"].asInt(), r.fields["extra"].asInt()});
    return out;
  }

  // GET requests for a package (each download asks for the length first
  // with a HEAD request, which does not count).
  size_t Requests(const std::string& name) const {
    size_t gets = 0;
    for (const Json::Value& r : Services().RequestsFor(UrlPath(name)))
      gets += r["method"].asString() == "GET";
    return gets;
  }

  std::vector<Json::Value> Journal(const std::string& kind) const {
    return machine_->Journal(kind);
  }

  std::u16string PacketPathValue(int index) const {
    platform::RegKey key;
    std::u16string value;
    if (key.Open(platform::RegRoot::ClassesRoot, kPacketCacheKey) == 0)
      key.ReadString(PacketPathValueName(company_, 1, index), value);
    return value;
  }

  struct Started {
    std::u16string path, param, moduleType;
    int writeError = 0;
    std::vector<std::u16string> beside;  // the names in its folder as it started
  };

  std::unique_ptr<TestMachine> machine_;
  int32_t company_ = 0;
  std::string folder_;
  app::RunContext context_;
  RecordingWindow window_;
  std::vector<Started> started_;
  std::map<std::string, int> codes_;  // moduletype -> the installer's answer
};

// A channel of an exe, a dll and a program already on the machine, installed
// end to end: log lines, records, cache values, messages, the follow-up
// programs.
TEST_F(Detector, ThreePackagesEndToEnd) {
  Flag(u"tool.exe");
  Flag(u"after.exe");
  Channel({{"a.exe", "package A", "param='/S -rs:9 -q' progresstxt='正在下载 A' ndp='0'"},
           {"b.dll", "package B",
            "param='-x -rs:5' funcname='Go' ndp='1' speedcomponentpop='2' title='加速组件'", "dll"},
           {"tool.exe", "", "param='-repair'", "run"}},
          "condition='1'",
          "<item path='%TEMP%\\after.exe' condition='1' param='-welcome'/>"
          "<item path='%TEMP%\\never.exe' condition='1'/>"
          "<item path='%TEMP%\\tool.exe' condition='2'/>");
  context_.softId = u"123";
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  EXPECT_EQ(engine->softName(), u"测试");
  EXPECT_EQ(engine->configVersion(), 7);
  EXPECT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
  EXPECT_EQ(PacketPathValue(1), std::u16string(kTemp) + u"a.exe");
  EXPECT_EQ(PacketPathValue(2), std::u16string(kTemp) + u"b.dll");
  EXPECT_EQ(PacketPathValue(3), u"");
  EXPECT_EQ(engine->_RunDetector(kStageInstall | kStageFollowUp), 0);
  EXPECT_EQ(engine->installedFlag(), 1);

  // The packages, held while they started, with their final parameters.
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[0].path, std::u16string(kTemp) + u"a.exe");
  EXPECT_EQ(started_[0].param, u"&/S -rs:123 -q tod1=1 tod2=7");
  EXPECT_EQ(started_[0].writeError, platform::kErrorSharingViolation);
  EXPECT_EQ(started_[1].param, u"-x -rs:123 -tod1:1 -tod2:7");
  EXPECT_EQ(started_[1].writeError, platform::kErrorSharingViolation);
  // ndp 0: the package goes once started; ndp 1 keeps it.
  EXPECT_FALSE(platform::FileExists(std::u16string(kTemp) + u"a.exe"));
  EXPECT_TRUE(platform::FileExists(std::u16string(kTemp) + u"b.dll"));

  // The run file and the one follow-up program that holds and exists.
  const auto launches = Journal("launch");
  ASSERT_EQ(launches.size(), 2u);
  // A "run" file gets the channel parameters of any kind that is not "dll".
  EXPECT_NE(launches[0]["command_line"].asString().find("tool.exe\" &-repair tod1=1 tod2=7"),
            std::string::npos)
      << launches[0];
  EXPECT_NE(launches[1]["command_line"].asString().find("after.exe\" -welcome"), std::string::npos)
      << launches[1];

  // Messages: the speed pop-up's events for each file considered (the "rs"
  // value as configured), the progress text as a copy.
  const auto posted = window_.posted();
  const std::vector<RecordingWindow::Posted> expected = {
      {kMsgSpeedDownload, kSpeedNoPop, u"", 0},         {kMsgProgressText, 0, u"正在下载 A", 0},
      {kMsgSpeedDownload, kSpeedTitle, u"加速组件", 0}, {kMsgSpeedDownload, kSpeedRsValue, u"", 5},
      {kMsgSpeedDownload, kSpeedPopValue, u"", 2},      {kMsgSpeedDownload, kSpeedNoPop, u"", 0}};
  EXPECT_EQ(posted, expected);

  const std::vector<std::vector<int>> stages = {{0, 0, 0},  {11, 0, 0}, {20, 0, 0}, {21, 0, 0},
                                                {30, 0, 0}, {31, 0, 1}, {31, 0, 2}, {40, 0, 0},
                                                {41, 0, 1}, {41, 0, 2}, {41, 0, 3}, {50, 0, 0},
                                                {51, 0, 1}, {51, 0, 2}, {51, 0, 3}};
  EXPECT_EQ(Stages(*engine), stages);
  const std::string a_url = ToUtf8(Services().http_url16(UrlPath("a.exe")));
  const std::string a_path = ToUtf8(kTemp) + "a.exe";
  const std::string a_md5 = Md5Of("package A");
  engine->Reset();
  EXPECT_TRUE(InOrder(
      LogLines(),
      {"KMain::_Init nCompanyID = " + std::to_string(company_) + " nTrynoID = 1",
       "检测器启动",
       "加载配置开始  m_nCompanyID = " + std::to_string(company_) + " m_nTrynoID = 1",
       "加载配置结束 nRet = 0",
       "匹配渠道配置开始",
       "匹配渠道配置结束  nRet = 0",
       "_RunDetector start nAction = 3",
       " 检测安装环境开始",
       " 检测安装环境结束 nRet = 0",
       " 下载安装包开始",
       "CheckInstallCondition_begin: condition = ",
       "CheckInstallCondition_end: condition = , return = 0",
       "_DownloadSinglePacket_begin: url = " + a_url + ",md5 = " + a_md5 + ",path = " + a_path,
       "_DownloadSinglePacket: url = " + a_url + ",file = " + a_path + ",errorCode=0",
       "_DownloadSinglePacket_end: url = " + a_url + ",md5 = " + a_md5 + ",path = " + a_path +
           ",errorcode = 0",
       " 下载安装包结束 nRet = 0",
       " 校验安装包md5开始",
       " 校验安装包md5结束 nRet = 0",
       "_RunDetector end nAction = 3",
       "_RunDetector start nAction = 12",
       " 加载安装包开始",
       " 加载安装包结束 nRet = 0",
       "_RunDetector end nAction = 12"}));
}

// The environment check: the tryno node's condition, then the days since the
// product's last uninstall against Interval. A failure stops stage 1 before
// any download.
TEST_F(Detector, EnvironmentFailureStopsBeforeDownloading) {
  const uint32_t two_days_ago = static_cast<uint32_t>(std::time(nullptr) - 2 * 86400 - 60);
  const char16_t* product = u"SOFTWARE\\halvane\\Antivirus";
  const char16_t* classes =
      u"CLSID\\{9B7A98EC-7EF9-468c-ACC8-37C793DBD7E0}\\Implemented Categories\\"
      u"{A5F7140E-4311-4ef9-AABC-F55941B5EBE5}";
  struct Case {
    const char* what;
    std::string tryno;
    platform::RegRoot root;
    const char16_t* key;  // where the uninstall time is (null: nowhere)
    int code;
  };
  const Case cases[] = {
      {"condition false", "condition='2'", platform::RegRoot::LocalMachine, nullptr,
       kConditionFalse},
      {"uninstalled 2 days ago, product key", "Interval='7'", platform::RegRoot::LocalMachine,
       product, kUninstalledRecently},
      {"uninstalled 2 days ago, classes key", "Interval='7'", platform::RegRoot::ClassesRoot,
       classes, kUninstalledRecentlyClasses},
      {"uninstalled 2 days ago, Interval 2", "Interval='2'", platform::RegRoot::LocalMachine,
       product, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(Machine());
    if (c.key) {
      platform::RegKey key;
      ASSERT_EQ(key.Create(c.root, c.key), 0);
      ASSERT_EQ(key.SetValue(u"uninstall_time", platform::RegValue::Dword(two_days_ago)), 0);
    }
    std::string tryno = c.tryno;
    // Interval is written once: the test's own replaces the default 0.
    Channel({{"e.exe", "package E"}}, "");
    {
      const auto dir = std::filesystem::path(Services().root_dir()) / "seminstall" /
                       std::to_string(company_) / "1.xml";
      std::ifstream in(dir);
      std::string xml{std::istreambuf_iterator<char>(in), {}};
      if (tryno.rfind("Interval", 0) == 0)
        xml.replace(xml.find("Interval='0'"), 12, tryno);
      else
        xml.replace(xml.find("softname"), 0, tryno + " ");
      std::ofstream(dir, std::ios::trunc) << xml;
    }
    const size_t before = Requests("e.exe");
    auto engine = Make();
    ASSERT_EQ(engine->Init(company_, 1), 0);
    EXPECT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), c.code);
    EXPECT_EQ(Requests("e.exe") - before, c.code == 0 ? 1u : 0u);
    const auto lines = LogLines();
    EXPECT_EQ(Contains(lines, "安装条件不符!"), c.code != 0);
    EXPECT_EQ(Contains(lines, " 下载安装包开始"), c.code == 0);
    EXPECT_TRUE(Contains(lines, " 检测安装环境结束 nRet = " + std::to_string(c.code)));
    const auto stages = Stages(*engine);
    ASSERT_GE(stages.size(), 4u);
    EXPECT_EQ(stages[3], (std::vector<int>{21, c.code, 0}));
  }
}

// The download pass succeeds when one package arrives; the others are
// reported with their transfer code and a check record each.
TEST_F(Detector, DownloadPassSucceedsWithOnePackageOfThree) {
  Channel({{"m1.exe", "", "sd='0'"}, {"m2.exe", "package 2"}, {"m3.exe", "", "sd='3'"}});
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  EXPECT_EQ(engine->_RunDetector(kStageDownload), 0);
  const std::vector<std::vector<int>> stages = {{0, 0, 0},  {11, 0, 0},   {20, 0, 0}, {21, 0, 0},
                                                {30, 0, 0}, {31, 404, 1}, {31, 0, 2}, {31, 404, 3}};
  EXPECT_EQ(Stages(*engine), stages);
  EXPECT_EQ(Checks(*engine), (std::vector<std::vector<int>>{{40, 2, 0, 0}, {40, 2, 0, 3}}));
  // MD5: the two that never came fail, the stage passes on the one.
  EXPECT_EQ(engine->_RunDetector(kStageVerify), 0);

  // None arrives: the last code.
  Channel({{"m1.exe", ""}, {"m3.exe", ""}});
  auto none = Make();
  ASSERT_EQ(none->Init(company_, 1), 0);
  EXPECT_EQ(none->_RunDetector(kStageDownload | kStageVerify), kDownloadFailed);
  EXPECT_TRUE(Contains(LogLines(), "下载安装包失败!"));
}

// A package whose cached path still holds the right bytes is not fetched
// again; a stale cache entry is.
TEST_F(Detector, CachedPackageIsNotDownloadedAgain) {
  // The source-5 window's bar is told how many packages will be fetched and
  // which one is under way; a "run" file counts, a usable cache entry not.
  struct Parts : net::IDownloadCallback {
    int OnProgress(int64_t, double, int) override { return 0; }
    void SetPartCount(int count) override { counts.push_back(count); }
    void SetPartIndex(int index) override { indexes.push_back(index); }
    std::vector<int> counts, indexes;
  };
  context_.source = 5;
  Flag(u"r.exe");
  Channel({{"c.exe", "cached package"}, {"r.exe", "", "", "run"}});
  {
    Parts parts;
    auto engine = Make();
    engine->SetCallback(&parts);
    ASSERT_EQ(engine->Init(company_, 1), 0);
    ASSERT_EQ(engine->_RunDetector(kStageDownload), 0);
    EXPECT_EQ(parts.counts, std::vector<int>{2});
    EXPECT_EQ(parts.indexes, std::vector<int>{1});
  }
  EXPECT_EQ(Requests("c.exe"), 1u);
  {
    Parts parts;
    auto engine = Make();
    engine->SetCallback(&parts);
    ASSERT_EQ(engine->Init(company_, 1), 0);
    EXPECT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
    EXPECT_EQ(Requests("c.exe"), 1u);
    EXPECT_EQ(parts.counts, std::vector<int>{1});
    EXPECT_TRUE(parts.indexes.empty());
    EXPECT_EQ(Stages(*engine).back(), (std::vector<int>{41, 0, 2}));
  }
  // Other bytes at the cached path: downloaded again.
  ASSERT_EQ(platform::WriteWholeFile(std::u16string(kTemp) + u"c.exe", "changed"), 0);
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  EXPECT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
  EXPECT_EQ(Requests("c.exe"), 2u);
}

// A package whose drive lacks 1 GB goes to "zenttemp\" on a drive that has
// it, into a new folder made there with the protected list. Without such a
// drive, or without a variable in the path, Init fails.
TEST_F(Detector, PackagePathsMoveToAnotherDriveOrFailInit) {
  UseMachine(Machine(150, true));
  Channel({{"moved.exe", "moved package"}});
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  EXPECT_EQ(engine->movedPaths(), (std::set<std::u16string>{u"D:\\zenttemp\\moved.exe"}));
  EXPECT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
  ASSERT_EQ(engine->movedPaths().size(), 1u);
  const std::u16string path = *engine->movedPaths().begin();
  EXPECT_TRUE(IsPackageFolder(path.substr(0, path.rfind(u'\\'))));
  EXPECT_EQ(FileNameOf(path), u"moved.exe");
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_EQ(PacketPathValue(1), path);
  const auto folders = Journal("private_folder");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0]["path"].asString(), "D:\\zenttemp");
  EXPECT_FALSE(folders[0]["made"].asBool());
  EXPECT_EQ(folders[1]["path"].asString(), ToUtf8(path.substr(0, path.rfind(u'\\'))));
  EXPECT_TRUE(folders[1]["made"].asBool());
  EXPECT_EQ(folders[1]["writers"].size(), 2u);
  EXPECT_EQ(folders[1]["result"].asInt(), 0);

  struct Case {
    const char* what;
    bool with_d;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"no drive with room", false, "%TEMP%\\x.exe", kNoDriveForPackage},
      {"no variable", true, "C:\\x.exe", kPathExpandFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(Machine(150, c.with_d));
    Channel({{"x.exe", "x"}});
    const auto file = std::filesystem::path(Services().root_dir()) / "seminstall" /
                      std::to_string(company_) / "1.xml";
    std::ifstream in(file);
    std::string xml{std::istreambuf_iterator<char>(in), {}};
    xml.replace(xml.find("%TEMP%\\x.exe"), 12, c.path);
    std::ofstream(file, std::ios::trunc) << xml;
    auto failed = Make();
    EXPECT_EQ(failed->Init(company_, 1), c.code);
    EXPECT_EQ(failed->tryno(), nullptr);
    EXPECT_EQ(failed->companyId(), -1);
    const auto lines = LogLines();
    EXPECT_TRUE(
        InOrder(lines, {"匹配渠道配置结束  nRet = " + std::to_string(c.code), "匹配配置失败!"}));
    EXPECT_EQ(Stages(*failed).back(), (std::vector<int>{11, c.code, 0}));
    // A detector that is not ready refuses every stage.
    EXPECT_EQ(failed->_RunDetector(kStageDownload), kEnvironmentNoTryno);
    EXPECT_EQ(failed->_RunDetector(kStageVerify), kStageNoTryno);
    EXPECT_EQ(failed->_RunDetector(kStageInstall), kInstallNoTryno);
  }
}

// A standard user may have made D:\\zenttemp\\ first and left a library in
// it: a moved package is never started beside it. It goes into a new
// protected folder of its own, which a later run's cache entry may name; a
// cache entry naming any other folder is not used, and when the protected
// folder cannot be made nothing is downloaded or started.
TEST_F(Detector, MovedPackagesStartOnlyFromAFreshProtectedFolder) {
  UseMachine(Machine(150, true));
  ASSERT_TRUE(platform::MakeDirectories(u"D:\\zenttemp"));
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp\\version.dll", "planted"), 0);
  // Kept after its start (ndp), so that a later run may find it.
  Channel({{"moved.exe", "moved package", "ndp='1'"}});
  const int all = kStageDownload | kStageVerify | kStageInstall;
  {
    auto engine = Make();
    ASSERT_EQ(engine->Init(company_, 1), 0);
    EXPECT_EQ(engine->_RunDetector(all), 0);
  }
  ASSERT_EQ(started_.size(), 1u);
  const std::u16string folder = started_[0].path.substr(0, started_[0].path.rfind(u'\\'));
  EXPECT_TRUE(IsPackageFolder(folder)) << ToUtf8(started_[0].path);
  EXPECT_EQ(started_[0].beside, std::vector<std::u16string>{u"moved.exe"});

  // The next run finds it through its cache entry.
  {
    auto engine = Make();
    ASSERT_EQ(engine->Init(company_, 1), 0);
    EXPECT_EQ(engine->_RunDetector(all), 0);
  }
  EXPECT_EQ(Requests("moved.exe"), 1u);
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[1].path, started_[0].path);

  // An entry pointing into a folder someone else made, with the right bytes
  // and a library beside them: fetched again into a new folder instead.
  ASSERT_TRUE(platform::MakeDirectories(u"D:\\mine"));
  ASSERT_TRUE(platform::CopyFileTo(started_[0].path, u"D:\\mine\\moved.exe", false));
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\mine\\version.dll", "planted"), 0);
  {
    platform::RegKey key;
    ASSERT_EQ(key.Open(platform::RegRoot::ClassesRoot, kPacketCacheKey, platform::RegView::Default,
                       platform::kKeyAllAccess),
              0);
    ASSERT_EQ(key.SetValue(PacketPathValueName(company_, 1, 1),
                           platform::RegValue::Sz(u"D:\\mine\\moved.exe")),
              0);
  }
  {
    auto engine = Make();
    ASSERT_EQ(engine->Init(company_, 1), 0);
    EXPECT_EQ(engine->_RunDetector(all), 0);
  }
  EXPECT_EQ(Requests("moved.exe"), 2u);
  ASSERT_EQ(started_.size(), 3u);
  EXPECT_NE(started_[2].path.rfind(u"D:\\zenttemp\\p", 0), std::u16string::npos);
  EXPECT_NE(started_[2].path, started_[0].path);
  EXPECT_TRUE(IsPackageFolder(started_[2].path.substr(0, started_[2].path.rfind(u'\\'))));

  // No protected folder to be had (a file stands where zenttemp would).
  UseMachine(Machine(150, true));
  ASSERT_EQ(platform::WriteWholeFile(u"D:\\zenttemp", "in the way"), 0);
  started_.clear();
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  EXPECT_NE(engine->_RunDetector(all), 0);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(Requests("moved.exe"), 2u);
  const auto stages = Stages(*engine);
  EXPECT_NE(std::find(stages.begin(), stages.end(), std::vector<int>{31, kPackageFolderFailed, 1}),
            stages.end());
}

// A download that times out is tried again in slices only when sd > 0 and
// the network answers the probe.
TEST_F(Detector, TimeOutRetryNeedsSdAndAnAnsweringProbe) {
  net::TransferTimings timings = net::DefaultTimings();
  timings.slice_seconds = 10;
  timings.pause_ms = 10;
  const net::TransferTimings saved = net::SetTimingsForTesting(timings);
  struct Case {
    const char* what;
    int sd;
    int probe;  // replies; -1: the name does not resolve
    int code;
    size_t requests;  // GET requests of the package's URL
  };
  const Case cases[] = {
      {"sd 0: no retry", 0, 2, kDownloadFailed, 1},
      {"sd 1, silent network: no retry", 1, 0, kDownloadFailed, 1},
      {"sd 1, name does not resolve: no retry", 1, -1, kDownloadFailed, 1},
      // The first GET times out; the sliced download's GET fetches it.
      {"sd 1, network answers: the sliced download", 1, 2, 0, 2},
  };
  // More than the first kilobyte, after which the server pauses.
  const std::string slow(4096, 's');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(Machine());
    // The first attempt has one second; the server waits 2.5 s before it
    // answers.
    Channel({{"slow.exe", slow, "sd='" + std::to_string(c.sd) + "' downloadtime='1'"}});
    const auto file = std::filesystem::path(Services().root_dir()) / "seminstall" /
                      std::to_string(company_) / "1.xml";
    std::ifstream in(file);
    std::string xml{std::istreambuf_iterator<char>(in), {}};
    xml.replace(xml.find("slow.exe' md5"), 8, "slow.exe?stall=2500");
    std::ofstream(file, std::ios::trunc) << xml;
    const size_t before = Requests("slow.exe");
    std::vector<std::u16string> probed;
    auto engine = Make();
    engine->SetHostProbe([&](std::u16string_view host) {
      probed.emplace_back(host);
      return c.probe;
    });
    ASSERT_EQ(engine->Init(company_, 1), 0);
    EXPECT_EQ(engine->_RunDetector(kStageDownload), c.code);
    EXPECT_EQ(probed.size(), c.sd > 0 ? 1u : 0u);
    // The server logs a request that stalls when it answers, which may come
    // after a failed run has ended.
    if (c.code == 0)
      EXPECT_EQ(Requests("slow.exe") - before, c.requests);
    else
      EXPECT_LE(Requests("slow.exe") - before, c.requests);
    const auto checks = Checks(*engine);
    if (c.code == 0) {
      EXPECT_EQ(checks, (std::vector<std::vector<int>>{{40, 1, 28, 1}}));
      std::string bytes;
      ASSERT_EQ(platform::ReadWholeFile(std::u16string(kTemp) + u"slow.exe", bytes), 0);
      EXPECT_EQ(bytes, slow);
    } else {
      EXPECT_EQ(checks, (std::vector<std::vector<int>>{{40, 2, 0, c.sd}}));
      EXPECT_EQ(Stages(*engine).back(), (std::vector<int>{31, 28, 1}));
    }
  }
  net::SetTimingsForTesting(saved);
}

// The MD5 is checked after the download (stage 2) and again when the package
// is about to start (stage 4).
TEST_F(Detector, Md5MismatchFailsVerificationAndInstall) {
  Channel({{"w.exe", "served bytes", "", "exe", "00000000000000000000000000000000"}});
  auto wrong = Make();
  ASSERT_EQ(wrong->Init(company_, 1), 0);
  EXPECT_EQ(wrong->_RunDetector(kStageDownload | kStageVerify), kMd5Mismatch);
  EXPECT_TRUE(Contains(LogLines(), "校验安装包失败"));
  EXPECT_EQ(Stages(*wrong).back(), (std::vector<int>{41, kMd5Mismatch, 1}));

  UseMachine(Machine());
  Channel({{"w.exe", "served bytes", "param='-go'"}});
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  ASSERT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
  // Replaced between the check and the start.
  ASSERT_EQ(platform::WriteWholeFile(std::u16string(kTemp) + u"w.exe", "other bytes"), 0);
  EXPECT_EQ(engine->_RunDetector(kStageInstall), kInstallMd5Mismatch);
  EXPECT_TRUE(started_.empty());
  const auto records = Records(*engine);
  EXPECT_EQ(records.back().fields["event"].asInt(), 51);
  EXPECT_EQ(records.back().fields["result"].asInt(), kInstallMd5Mismatch);
  EXPECT_EQ(records.back().fields["text"].asString(), "&-go tod1=1 tod2=7");
  EXPECT_TRUE(Contains(LogLines(), "执行安装失败!"));
}

// A package the loader could not start is reported with the loader's code,
// but it reached the loader and counts: the install stage holds and the
// follow-up programs run, even when no package started at all.
TEST_F(Detector, FailedStartsAreReportedAndTheFollowUpProgramsStillRun) {
  Flag(u"after.exe");
  Channel({{"ok.exe", "exe bytes", "param='-a' ndp='1'"},
           {"bad.dll", "dll bytes", "param='-b' ndp='1'", "dll"}},
          "", "<item path='%TEMP%\\after.exe' condition='1' param='-welcome'/>");
  codes_["dll"] = 311;
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  ASSERT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
  EXPECT_EQ(engine->_RunDetector(kStageInstall), 0);
  auto stages = Stages(*engine);
  EXPECT_EQ(std::vector<std::vector<int>>(stages.end() - 3, stages.end()),
            (std::vector<std::vector<int>>{{50, 0, 0}, {51, 0, 1}, {51, 311, 2}}));
  EXPECT_TRUE(Journal("launch").empty());

  codes_["exe"] = 315;
  EXPECT_EQ(engine->_RunDetector(kStageInstall | kStageFollowUp), 0);
  stages = Stages(*engine);
  EXPECT_EQ(std::vector<std::vector<int>>(stages.end() - 2, stages.end()),
            (std::vector<std::vector<int>>{{51, 315, 1}, {51, 311, 2}}));
  const auto launches = Journal("launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0]["command_line"].asString().find("after.exe\" -welcome"), std::string::npos)
      << launches[0];
  const auto lines = LogLines();
  EXPECT_TRUE(Contains(lines, "package 1: the loader returned 315"));
  EXPECT_FALSE(Contains(lines, "执行安装失败!"));
}

// Conditions are not evaluated again in stage 2 but are in stage 4; A/B
// ranges exclude a package in every stage with the stage's code.
TEST_F(Detector, AbRangeAndConditionsPerStage) {
  Channel({{"in.exe", "in"},
           {"out.exe", "out", "abtestrange='60,100'"},
           {"cond.exe", "cond", "condition='3'"}});
  Flag(u"env.txt");
  auto engine = Make(50);
  ASSERT_EQ(engine->Init(company_, 1), 0);
  ASSERT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
  ASSERT_TRUE(platform::RemoveFile(std::u16string(kTemp) + u"env.txt"));
  EXPECT_EQ(engine->_RunDetector(kStageInstall), 0);
  const auto records = Records(*engine);
  std::vector<std::vector<int>> files;  // (event, result, index, detail) of 31/41/51
  for (const Record& r : records)
    if (r.table == "stage" && r.fields["event"].asInt() % 10 == 1 && r.fields["event"].asInt() > 11)
      files.push_back({r.fields["event"].asInt(), r.fields["result"].asInt(),
                       r.fields["index"].asInt(), r.fields["detail"].asInt()});
  const std::vector<std::vector<int>> expected = {{21, 0, 0, 0},
                                                  {31, 0, 1, 0},
                                                  {31, kDownloadAbExcluded, 2, 0},
                                                  {31, 0, 3, 0},
                                                  {41, 0, 1, 0},
                                                  {41, kVerifyAbExcluded, 2, 0},
                                                  {41, 0, 3, 0},
                                                  {51, 0, 1, 0},
                                                  {51, kInstallAbExcluded, 2, 0},
                                                  {51, kConditionFalse, 3, 3}};
  EXPECT_EQ(files, expected);
  EXPECT_EQ(Requests("out.exe"), 0u);
}

// A package with a recommendation pop-up is installed only when the user
// accepts it over the background fetched from the configuration server; with
// no one to ask, or no background, it is left. In a restricted area nobody
// is asked.
TEST_F(Detector, RecommendationPopUpDecidesAboutItsPackage) {
  struct Prompt : IRecommendationPrompt {
    int answer = 0;
    std::vector<std::u16string> asked;
    int Ask(std::u16string_view title, std::u16string_view background) override {
      asked.emplace_back(title);
      EXPECT_TRUE(platform::FileExists(background));
      return answer;
    }
  };
  struct Case {
    const char* what;
    bool prompt;
    bool background;
    int answer;
    bool restricted;
    size_t asked;
    size_t installed;
  };
  const Case cases[] = {
      {"accepted", true, true, 1, false, 1, 1},
      {"declined", true, true, 2, false, 1, 0},
      {"no background", true, false, 1, false, 0, 0},
      {"no window to ask", false, true, 1, false, 0, 0},
      {"restricted area", true, true, 1, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(Machine());
    SetConfigServerBase(Services().http_url16(""));
    context_.WorkingFolder = kTemp;
    context_.inRestrictedArea = c.restricted;
    context_.recommendAccepted = false;
    started_.clear();
    Channel({{"pop.exe", "pop", "showpop='1' title='推荐' ndp='1'"}});
    Prompt prompt;
    prompt.answer = c.answer;
    auto engine = Make();
    if (c.prompt) engine->SetRecommendationPrompt(&prompt);
    ASSERT_EQ(engine->Init(company_, 1), 0);
    ASSERT_EQ(engine->_RunDetector(kStageDownload | kStageVerify), 0);
    // The background comes from the configuration server's resource path.
    if (c.background) Serve("pop/aldconfig/resource.png", "png");
    SetConfigServerBase(
        Services().http_url16("/files/" + folder_ + (c.background ? "/pop" : "/none")));
    engine->_RunDetector(kStageInstall);
    EXPECT_EQ(prompt.asked, std::vector<std::u16string>(c.asked, u"推荐"));
    EXPECT_EQ(started_.size(), c.installed);
    EXPECT_EQ(context_.recommendAccepted.load(), c.asked == 1 && c.answer == 1);
    std::vector<std::vector<int>> pairs;
    for (const Record& r : Records(*engine))
      if (r.table == "pair")
        pairs.push_back({r.fields["first"].asInt(), r.fields["second"].asInt()});
    EXPECT_EQ(pairs, c.asked ? (std::vector<std::vector<int>>{{1, 0}, {1, c.answer}})
                             : std::vector<std::vector<int>>{});
  }
}

// Keyed conditions: the configuration has none.
TEST_F(Detector, KeyedConditionIsAlwaysAbsent) {
  Channel({{"k.exe", "k"}});
  auto engine = Make();
  ASSERT_EQ(engine->Init(company_, 1), 0);
  EXPECT_FALSE(engine->CheckKeyedCondition(5));
  auto stages = Stages(*engine);
  EXPECT_EQ(std::vector<std::vector<int>>(stages.end() - 2, stages.end()),
            (std::vector<std::vector<int>>{{60, 0, 0}, {61, kKeyedConditionAbsent, 0}}));
}

// The main window's worker: what it posts after each outcome, and the tray
// texts the headless window writes to the log.
TEST_F(Detector, WorkerSequencePostsTheOutcome) {
  struct Case {
    const char* what;
    std::vector<Package> packages;
    std::string tryno;
    int32_t company_offset;  // 1000: a channel the server does not have
    std::vector<uint32_t> messages;
    size_t installs;
    const char* tray;
  };
  const std::vector<Case> cases = {
      {"installed",
       {{"s.exe", "s"}},
       "",
       0,
       {kMsgInstallProgress, kMsgEndRun},
       1,
       "托盘提示: 正在安装，已完成：40%"},
      {"condition does not hold",
       {{"s.exe", "s"}},
       "condition='2'",
       0,
       {kMsgInstallSucceeded, kMsgEndRun},
       0,
       "托盘提示: 安装成功"},
      {"download fails",
       {{"missing.exe", ""}},
       "",
       0,
       {kMsgInstallFailed},
       0,
       "托盘提示: 安装失败"},
      {"no configuration", {{"s.exe", "s"}}, "", 1000, {kMsgEngineError}, 0, "托盘提示: 下载失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(Machine());
    Channel(c.packages);
    if (!c.tryno.empty()) {
      const auto file = std::filesystem::path(Services().root_dir()) / "seminstall" /
                        std::to_string(company_) / "1.xml";
      std::ifstream in(file);
      std::string xml{std::istreambuf_iterator<char>(in), {}};
      xml.replace(xml.find("softname"), 0, c.tryno + " ");
      std::ofstream(file, std::ios::trunc) << xml;
    }
    started_.clear();
    HeadlessWindow headless;
    struct Both : IEngineWindow {
      IEngineWindow* a;
      IEngineWindow* b;
      void Post(uint32_t m, uintptr_t w, std::u16string t, intptr_t n) override {
        a->Post(m, w, t, n);
        b->Post(m, w, std::move(t), n);
      }
    };
    RecordingWindow recorder;
    Both both;
    both.a = &recorder;
    both.b = &headless;
    DetectorSequence sequence;
    sequence.companyId = company_ + c.company_offset;
    sequence.trynoId = 1;
    sequence.kid = 7;
    sequence.window = &both;
    std::u16string shown;
    sequence.ready = [&](const std::u16string& name) {
      shown = name;
      headless.Start(name);
    };
    sequence.prepare = [&](KMain& engine) {
      engine.SetPackageInstaller([&](const engine::DlFile& file, std::u16string_view param) {
        started_.push_back({file.path, std::u16string(param), file.moduleType});
        return 0;
      });
    };
    const DetectorOutcome outcome = RunDetectorSequence(sequence, context_);
    std::vector<uint32_t> messages;  // without the download's own
    for (uint32_t m : recorder.messages())
      if (m != kMsgSpeedDownload && m != kMsgProgressText) messages.push_back(m);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(started_.size(), c.installs);
    EXPECT_EQ(shown, c.company_offset ? u"软件" : u"测试");
    EXPECT_EQ(outcome.installing, c.installs > 0);
    const auto lines = LogLines();
    EXPECT_TRUE(Contains(lines, c.tray)) << c.tray;
    EXPECT_TRUE(Contains(lines, "托盘提示: " + ToUtf8(shown) + "-极速安装包"));
  }
}

// The run ends when the window went before the start, and starts nothing
// more once the user confirmed the exit, also when no transfer would have
// asked the window (a "run" file, or packages already cached).
TEST_F(Detector, TheRunStopsWhenTheWindowWentOrTheUserLeft) {
  const std::string run = "<item path='%TEMP%\\after.exe' condition='1'/>";
  struct Case {
    const char* what;
    bool windowWent;
    int cancelAfterStarts;  // -1: never
    int starts;             // packages the loader started
    size_t launches;        // the run file and the follow-up program
    std::vector<uint32_t> messages;
  };
  const Case cases[] = {
      {"the window went before the start", true, -1, 0, 0, {}},
      {"the user left before stage 4", false, 0, 0, 0, {}},
      {"the user left after the first package", false, 1, 1, 0, {kMsgInstallProgress, kMsgEndRun}},
      {"nobody left", false, -1, 1, 2, {kMsgInstallProgress, kMsgEndRun}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(Machine());
    Flag(u"tool.exe");
    Flag(u"after.exe");
    Channel({{"cached.exe", "cached bytes", "ndp='1'"}, {"tool.exe", "", "param='-x'", "run"}}, "",
            run);
    // The package lies where an earlier run left it.
    ASSERT_EQ(platform::WriteWholeFile(std::u16string(kTemp) + u"cached.exe", "cached bytes"), 0);
    {
      platform::RegKey key;
      ASSERT_EQ(key.Create(platform::RegRoot::ClassesRoot, kPacketCacheKey), 0);
      ASSERT_EQ(key.SetValue(PacketPathValueName(company_, 1, 1),
                             platform::RegValue::Sz(std::u16string(kTemp) + u"cached.exe")),
                0);
    }
    RecordingWindow recorder;
    int starts = 0;
    DetectorSequence sequence;
    sequence.companyId = company_;
    sequence.trynoId = 1;
    sequence.kid = 7;
    sequence.window = &recorder;
    sequence.waitForStart = [&] { return !c.windowWent; };
    sequence.cancelled = [&] { return c.cancelAfterStarts >= 0 && starts >= c.cancelAfterStarts; };
    sequence.prepare = [&](KMain& engine) {
      engine.SetPackageInstaller([&](const engine::DlFile&, std::u16string_view) {
        ++starts;
        return 0;
      });
    };
    const size_t gets = Requests("cached.exe");
    const DetectorOutcome outcome = RunDetectorSequence(sequence, context_);
    EXPECT_EQ(Requests("cached.exe"), gets);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(Journal("launch").size(), c.launches);
    std::vector<uint32_t> messages;
    for (uint32_t m : recorder.messages())
      if (m != kMsgSpeedDownload && m != kMsgProgressText) messages.push_back(m);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(outcome.installing, !c.messages.empty());
  }
}

// The software-manager route: the window is ready with the soft's name and
// the channel's configuration is never asked for; without the manager or an
// app-store route the soft cannot be installed, which the window is told
// before the run ends.
TEST_F(Detector, SoftwareManagerRouteSkipsTheChannel) {
  UseMachine(Machine());
  Channel({{"s.exe", "s"}});
  TheSoftDetail().softname = u"看图王";
  RecordingWindow recorder;
  DetectorSequence sequence;
  sequence.companyId = company_;
  sequence.trynoId = 1;
  sequence.window = &recorder;
  sequence.softwareManager = true;
  std::u16string shown;
  sequence.ready = [&](const std::u16string& name) { shown = name; };
  const std::string document = "/seminstall/" + std::to_string(company_) + "/1.xml";
  const size_t asked = Services().RequestsFor(document).size();
  const DetectorOutcome outcome = RunDetectorSequence(sequence, context_);
  EXPECT_EQ(outcome.result, kNoInstallRoute);
  EXPECT_EQ(shown, u"看图王");
  EXPECT_EQ(recorder.messages(), (std::vector<uint32_t>{kMsgEngineError, kMsgEndRun}));
  EXPECT_EQ(Services().RequestsFor(document).size(), asked);
  TheSoftDetail() = {};
}

}  // namespace
}  // namespace engine
