// Installed-product probes and the Windows information record on simulated
// machines.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/installed_products.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/sim/machine_builder.h"

namespace app {
namespace {

using cf::text::ToUtf8;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

constexpr char16_t kVorelKey[] = u"software\\halvane\\antivirus";
constexpr char16_t kOxtrelKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Oxtrel";
constexpr char16_t kTimKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{052CFB79-9D62-42E3-8A15-DE66C2C97C3E}";

void SetText(std::u16string_view key, std::u16string_view name, std::u16string_view value,
             RegView view = RegView::Key32) {
  RegKey k;
  ASSERT_EQ(k.Create(RegRoot::LocalMachine, key, view), 0);
  ASSERT_EQ(k.SetValue(name, RegValue::Sz(value)), 0);
}

void PutFiles(std::u16string_view folder, std::initializer_list<std::u16string_view> names) {
  for (auto name : names) {
    const std::u16string path = std::u16string(folder) + u"\\" + std::u16string(name);
    platform::MakeDirectories(path.substr(0, path.rfind(u'\\')));
    ASSERT_EQ(platform::WriteWholeFile(path, "MZ"), 0) << ToUtf8(path);
  }
}

TEST(InstalledProducts, VorelFolderAndFiles) {
  const std::u16string folder = u"C:\\Program Files (x86)\\Halvane\\Vorel";
  struct Case {
    const char* name;
    const char16_t* value;  // ProgramPath in the 32-bit view, or null
    RegView view;
    std::vector<std::u16string_view> files;
    const char16_t* expected_folder;
    bool installed;
  } cases[] = {
      {"no key", nullptr, RegView::Key32, {}, u"", false},
      {"all three files",
       u"C:\\Program Files (x86)\\Halvane\\Vorel",
       RegView::Key32,
       {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"},
       u"C:\\Program Files (x86)\\Halvane\\Vorel\\",
       true},
      {"final backslash kept single",
       u"C:\\Program Files (x86)\\Halvane\\Vorel\\",
       RegView::Key32,
       {u"OSTRUN.EXE", u"ostupd.exe", u"ostcore.exe"},
       u"C:\\Program Files (x86)\\Halvane\\Vorel\\",
       true},
      {"a file missing",
       u"C:\\Program Files (x86)\\Halvane\\Vorel",
       RegView::Key32,
       {u"ostrun.exe", u"ostcore.exe"},
       u"C:\\Program Files (x86)\\Halvane\\Vorel\\",
       false},
      {"empty value",
       u"",
       RegView::Key32,
       {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"},
       u"",
       false},
      // Only the 32-bit view counts.
      {"64-bit view only",
       u"C:\\Program Files (x86)\\Halvane\\Vorel",
       RegView::Key64,
       {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"},
       u"",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine;
    if (c.value) SetText(kVorelKey, u"ProgramPath", c.value, c.view);
    for (auto f : c.files) PutFiles(folder, {f});
    std::u16string got = u"stale";
    GetVorelFolder(got);
    EXPECT_EQ(got, c.expected_folder);
    EXPECT_EQ(IsVorelInstalled(), c.installed);
    EXPECT_EQ(GetInstalledProductsText(),
              c.installed ? u"{\"vorel\":1,\"zembo\":0}" : u"{\"vorel\":0,\"zembo\":0}");
  }
}

TEST(InstalledProducts, OxtrelFolderFromDisplayIcon) {
  struct Case {
    const char16_t* icon32;  // DisplayIcon in the 32-bit view, or null
    const char16_t* icon64;  // and in the 64-bit view
    bool installed;          // oxtrel.exe and oxtrelupdate.exe lie in C:\Oxtrel
  } cases[] = {
      {u"C:\\Oxtrel\\oxtrel.exe", nullptr, true},
      {u"\"C:\\Oxtrel\\oxtrel.exe\"", nullptr, true},
      {u"\\\"C:\\Oxtrel\\\\\"", nullptr, true},
      {u"C:\\Oxtrel", nullptr, true},
      {u"C:\\Oxtrel\\uninst.ICO", nullptr, true},
      {u"C:\\Oxtrel\\res.dll", nullptr, true},
      {u"C:\\Oxtrel\\readme.txt", nullptr, true},
      // Other extensions are part of the folder name; an icon index is not
      // taken apart.
      {u"C:\\Oxtrel\\oxtrel.bmp", nullptr, false},
      {u"C:\\Oxtrel\\oxtrel.exe,0", nullptr, false},
      {nullptr, u"\"C:\\Oxtrel\\oxtrel.exe\"", true},
      {u"", u"C:\\Oxtrel\\oxtrel.exe", true},
      {u"C:\\Elsewhere\\oxtrel.exe", u"C:\\Oxtrel\\oxtrel.exe", false},
      {nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.icon32 ? c.icon32 : u"(none)") + " / " +
                 ToUtf8(c.icon64 ? c.icon64 : u"(none)"));
    TestMachine machine;
    PutFiles(u"C:\\Oxtrel", {u"oxtrel.exe", u"oxtrelupdate.exe"});
    if (c.icon32) SetText(kOxtrelKey, u"DisplayIcon", c.icon32, RegView::Key32);
    if (c.icon64) SetText(kOxtrelKey, u"DisplayIcon", c.icon64, RegView::Key64);
    EXPECT_EQ(IsOxtrelInstalled(), c.installed);
  }

  TestMachine machine;
  PutFiles(u"C:\\Oxtrel", {u"oxtrel.exe"});
  SetText(kOxtrelKey, u"DisplayIcon", u"C:\\Oxtrel\\oxtrel.exe");
  EXPECT_FALSE(IsOxtrelInstalled());  // oxtrelupdate.exe missing
  PutFiles(u"C:\\Oxtrel", {u"oxtrelupdate.exe"});
  SetText(kVorelKey, u"ProgramPath", u"C:\\Vorel");
  PutFiles(u"C:\\Vorel", {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"});
  EXPECT_EQ(GetInstalledProductsText(), u"{\"vorel\":1,\"zembo\":1}");
}

TEST(InstalledProducts, MessengerAndOpeningThroughIt) {
  struct Case {
    const char* name;
    std::vector<std::u16string_view> files;  // under C:\Tim
    const char16_t* parameters;
    bool browser;
    const char16_t* opened;  // the file the shell is asked to open
    const char16_t* opened_parameters;
    bool result;
  } cases[] = {
      {"messenger with its opener",
       {u"bin\\qq.exe", u"bin\\IM.dll", u"bin\\Timwp.exe"},
       u"tencent://message/?uin=1",
       true,
       u"C:\\Tim\\bin\\Timwp.exe",
       u"tencent://message/?uin=1",
       true},
      {"no parameters",
       {u"bin\\qq.exe", u"bin\\IM.dll", u"bin\\Timwp.exe"},
       u"",
       true,
       u"https://example.com/contact",
       u"",
       true},
      {"no opener",
       {u"bin\\qq.exe", u"bin\\IM.dll"},
       u"x",
       true,
       u"https://example.com/contact",
       u"",
       true},
      {"not installed",
       {u"bin\\qq.exe", u"bin\\Timwp.exe"},
       u"x",
       true,
       u"https://example.com/contact",
       u"",
       true},
      {"shell fails", {}, u"x", false, u"https://example.com/contact", u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine(MachineBuilder().Set("shell", [&] {
      Json::Value shell;
      shell["browser"] = c.browser;
      return shell;
    }()));
    SetText(kTimKey, u"InstallLocation", u"C:\\Tim");
    for (auto f : c.files) PutFiles(u"C:\\Tim", {f});
    EXPECT_EQ(IsTimInstalled(), c.files.size() >= 2 && c.files[1] == u"bin\\IM.dll");
    EXPECT_EQ(OpenWithTim(c.parameters, u"https://example.com/contact"), c.result);
    const auto journal = machine.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["verb"].asString(), "open");
    EXPECT_EQ(journal[0]["file"].asString(), ToUtf8(c.opened));
    EXPECT_EQ(journal[0]["parameters"].asString(), ToUtf8(c.opened_parameters));
    EXPECT_EQ(journal[0]["show"].asInt(), 1);
  }
}

TEST(WindowsInfo, KindsFromTheVersion) {
  struct Case {
    uint32_t major, minor, build;
    int kind;
  } cases[] = {
      {5, 0, 2195, 0},      {5, 1, 2600, 1},      {5, 2, 3790, 2},      {6, 0, 6002, 3},
      {6, 1, 7601, 4},      {6, 2, 9200, 800},    {6, 3, 9600, 801},    {6, 4, 9841, 900},
      {10, 0, 10240, 1000}, {10, 0, 10586, 1001}, {10, 0, 14393, 1002}, {10, 0, 15063, 1003},
      {10, 0, 16299, 1004}, {10, 0, 17134, 1005}, {10, 0, 17763, 1006}, {10, 0, 18362, 1007},
      {10, 0, 18363, 1008}, {10, 0, 19041, 1009}, {10, 0, 19042, 1010}, {10, 0, 19045, 9999},
      {10, 0, 22631, 9999}, {6, 5, 9999, 9999},   {11, 0, 30000, 9999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                 std::to_string(c.build));
    TestMachine machine(MachineBuilder().Windows(c.major, c.minor, c.build));
    const WindowsInfo info = ReadWindowsInfo();
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.major, static_cast<int>(c.major));
    EXPECT_EQ(info.minor, static_cast<int>(c.minor));
    EXPECT_EQ(info.build, static_cast<int>(c.build));
  }
}

TEST(WindowsInfo, TrueVersionFromWindows8On) {
  auto version = [](int major, int minor, int build) {
    Json::Value v;
    v["major"] = major;
    v["minor"] = minor;
    v["build"] = build;
    return v;
  };
  // Told 6.2 by GetVersionEx, truly 10.0.19041: the true numbers.
  {
    TestMachine machine(
        MachineBuilder().Windows(10, 0, 19041).Set("reported_windows", version(6, 2, 9200)));
    const WindowsInfo info = ReadWindowsInfo();
    EXPECT_EQ(info.kind, 1009);
    EXPECT_EQ(info.major, 10);
    EXPECT_EQ(info.build, 19041);
  }
  // Told Windows 7 (a compatibility shim): Windows 7 it is.
  {
    TestMachine machine(
        MachineBuilder().Windows(10, 0, 19041).Set("reported_windows", version(6, 1, 7601)));
    const WindowsInfo info = ReadWindowsInfo();
    EXPECT_EQ(info.kind, 4);
    EXPECT_EQ(info.major, 6);
    EXPECT_EQ(info.build, 7601);
  }
  // Service packs, processors and the 32-bit Windows of a fixture.
  TestMachine machine = TestMachine::FromFixture("win7-x86");
  const WindowsInfo info = ReadWindowsInfo();
  EXPECT_EQ(info.kind, 4);
  EXPECT_EQ(info.servicePackMajor, 1);
  EXPECT_EQ(info.servicePackMinor, 0);
  EXPECT_EQ(info.processors, 2);
  EXPECT_EQ(info.architecture, kArchX86);
  EXPECT_FALSE(info.wow64);
}

TEST(WindowsInfo, ArchitectureAndNativeMachine) {
  struct Case {
    const char* architecture;
    uint32_t build;              // of Windows 10
    Json::Value native_machine;  // null: as the machine answers by default
    int expected_architecture;
    bool wow64;
  } cases[] = {
      {"amd64", 19041, Json::Value(), kArchX64, true},
      {"arm64", 19041, Json::Value(), kArchArm64, true},
      {"x86", 19041, Json::Value(), kArchX86, false},
      {"arm", 10240, Json::Value(), kArchOther, false},
      // The native machine overrides from kind 1004 up to the unknown builds.
      {"amd64", 16299, Json::Value(43620), kArchArm64, true},
      {"amd64", 19042, Json::Value(512), kArchItanium, true},
      {"x86", 19041, Json::Value(34404), kArchX64, true},
      {"amd64", 19041, Json::Value(332), kArchX86, false},
      {"amd64", 19041, Json::Value(452), kArchX64, true},    // ARMNT: no change
      {"amd64", 19041, Json::Value(false), kArchX64, true},  // no IsWow64Process2
      {"amd64", 15063, Json::Value(43620), kArchX64, true},  // kind 1003
      {"amd64", 19045, Json::Value(43620), kArchX64, true},  // kind 9999
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.architecture) + " " + std::to_string(c.build) + " " +
                 c.native_machine.toStyledString());
    MachineBuilder builder;
    builder.Windows(10, 0, c.build).Architecture(c.architecture);
    if (!c.native_machine.isNull()) {
      Json::Value hardware;
      hardware["native_machine"] = c.native_machine;
      builder.Set("hardware", hardware);
    }
    TestMachine machine(builder);
    const WindowsInfo info = ReadWindowsInfo();
    EXPECT_EQ(info.architecture, c.expected_architecture);
    EXPECT_EQ(info.wow64, c.wow64);
  }
}

TEST(WindowsInfo, UpdateBuildRevisionFromTheNativeView) {
  for (const char* architecture : {"amd64", "x86"}) {
    SCOPED_TRACE(architecture);
    TestMachine machine(MachineBuilder().Architecture(architecture));
    const std::u16string key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    EXPECT_EQ(ReadWindowsInfo().ubr, 0u);
    RegKey native, wow;
    ASSERT_EQ(native.Create(RegRoot::LocalMachine, key, RegView::Key64), 0);
    ASSERT_EQ(native.SetValue(u"UBR", RegValue::Dword(3803)), 0);
    if (std::string(architecture) == "amd64") {
      ASSERT_EQ(wow.Create(RegRoot::LocalMachine, key, RegView::Key32), 0);
      ASSERT_EQ(wow.SetValue(u"UBR", RegValue::Dword(1)), 0);
    }
    EXPECT_EQ(ReadWindowsInfo().ubr, 3803u);
  }
}

TEST(WindowsInfo, OneRecordPerProcess) {
  TestMachine machine = TestMachine::FromFixture("win10-x64");
  std::vector<const WindowsInfo*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &GetWindowsInfo(); });
  for (auto& t : threads) t.join();
  for (const WindowsInfo* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(&GetWindowsInfo(), seen[0]);
}

}  // namespace
}  // namespace app
