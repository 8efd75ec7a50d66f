// Built-in, configuration and soft-id variables on simulated machines.
#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

#include <set>
#include <string>
#include <vector>

#include "app/install_config.h"
#include "app/run_context.h"
#include "base/text.h"
#include "engine/app_store.h"
#include "engine/variables.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/sim/machine_builder.h"

namespace engine {
namespace {

using cf::text::ToUtf8;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

// Registry key under HKLM holding the product's ProgramPath; while it is absent, the product
// variable is left unexpanded and expansion returns false.
constexpr char16_t kVorelKey[] = u"software\\halvane\\antivirus";
constexpr char16_t kVorelFolder[] = u"C:\\Program Files (x86)\\Halvane\\Vorel";
// The TEMP value every machine from Builder gets. Expected texts are built from this same
// constant, so changing it keeps the tests consistent.
constexpr char16_t kTemp[] = u"C:\\Users\\x\\AppData\\Local\\Temp";

// Starts from the builder's default environment, sets TEMP, then applies the caller's entries, so
// a caller may also replace TEMP. The image path makes Downloads the executable's folder, which
// the module and current-directory variables expand to in these tests.
MachineBuilder Builder(const std::map<std::string, std::string>& environment = {}) {
  MachineBuilder builder;
  Json::Value env = builder.description()["environment"];
  env["TEMP"] = ToUtf8(kTemp);
  for (const auto& [name, value] : environment) env[name] = value;
  builder.Set("environment", env);
  // The lambda is invoked at once; only the JSON value it builds is stored.
  builder.Set("image", [] {
    Json::Value image;
    image["path"] = "C:\\Users\\user\\Downloads\\setup.exe";
    return image;
  }());
  return builder;
}

// Creating the key also opens an existing one, so several values can go under the same key. The
// default is the 32-bit view. A failed ASSERT here only leaves this helper; the calling test goes
// on.
void SetValue(RegRoot root, std::u16string_view key, std::u16string_view name,
              const RegValue& value, RegView view = RegView::Key32) {
  RegKey k;
  ASSERT_EQ(k.Create(root, key, view), 0);
  ASSERT_EQ(k.SetValue(name, value), 0);
}

// The parent folder is cut at the last backslash, so paths given here must contain a folder. The
// two-byte "MZ" content is all a program file needs for these tests.
void PutFile(std::u16string_view path) {
  const std::u16string p(path);
  platform::MakeDirectories(p.substr(0, p.rfind(u'\\')));
  ASSERT_EQ(platform::WriteWholeFile(p, "MZ"), 0) << ToUtf8(p);
}

// The product in `folder` (ProgramPath as written), with its three programs.
void InstallVorel(std::u16string_view program_path = kVorelFolder) {
  // ProgramPath is stored exactly as passed, with or without a final backslash. The files always
  // go into the constant folder, so both spellings point at the same files.
  SetValue(RegRoot::LocalMachine, kVorelKey, u"ProgramPath", RegValue::Sz(program_path));
  // The manager's program is not among these three. The SoftwareManager tests add it separately to
  // check its absence.
  for (auto name : {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"})
    PutFile(std::u16string(kVorelFolder) + u"\\" + name);
}

// `actual` matches `pattern`, where each '#' stands for a lower-case
// hexadecimal digit.
bool Matches(const std::u16string& actual, const std::u16string& pattern) {
  // Equal length is required, so each '#' stands for exactly one character. For example, "a#"
  // matches "a9" and "af", but not "aF" (upper case) or "a".
  if (actual.size() != pattern.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (pattern[i] != u'#') {
      if (actual[i] != pattern[i]) return false;
    } else if (!((actual[i] >= u'0' && actual[i] <= u'9') ||
                 (actual[i] >= u'a' && actual[i] <= u'f'))) {
      return false;
    }
  }
  return true;
}

// ok is the expected return value; expected is a Matches pattern that the text must equal
// afterwards, whatever the return.
struct Case {
  const char16_t* text;
  bool ok;
  std::u16string expected;  // '#': a random digit
};

// Each case works on its own copy. The resulting text is checked even when expansion returns
// false, which pins down that a failed call leaves the text as given.
void Check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ExpandBuiltinVariables(text), c.ok) << ToUtf8(c.text);
    EXPECT_TRUE(Matches(text, c.expected)) << ToUtf8(c.text) << " gave " << ToUtf8(text);
  }
}

// Per these cases, one call replaces every occurrence of the first variable kind found in table
// order. After that, runs of "\" and "/" collapse to one backslash, and only the first run of '?'
// turns into random hex digits ("a?b?" gives "a#b?").
TEST(BuiltinVariables, OneKindPerCallThenDigitsAndSeparators) {
  // APPDATA is a share path, to show that collapsing separators keeps the two backslashes that
  // open it.
  TestMachine machine(Builder({{"APPDATA", "\\\\srv\\home\\test\\AppData\\Roaming"}}));
  const std::u16string temp = kTemp;
  // Folder of the image path set by Builder.
  const std::u16string exe_folder = u"C:\\Users\\user\\Downloads";
  Check({
      {u"%TEMP%\\a\\\\b/c.exe", true, temp + u"\\a\\b\\c.exe"},
      {u"%TEMP%\\setup_????.exe", true, temp + u"\\setup_####.exe"},
      {u"%TEMP%\\a?b?.exe", true, temp + u"\\a#b?.exe"},
      {u"%TEMP%\\%TEMP%.log", true, temp + u"\\" + temp + u".log"},
      // Only the first kind in table order, wherever it stands.
      {u"%TEMP%\\%SYSTEM%", true, temp + u"\\%SYSTEM%"},
      {u"%SYSTEM%\\%TEMP%", true, u"%SYSTEM%\\" + temp},
      {u"%SYSTEM%\\drivers", true, u"C:\\Windows\\system32\\drivers"},
      {u"%WINDOWS%/x.ini", true, u"C:\\Windows\\x.ini"},
      {u"%CUR_MODULE%\\a.dll", true, exe_folder + u"\\a.dll"},
      {u"%CUR_EXE_MODULE%\\b.ini", true, exe_folder + u"\\b.ini"},
      {u"%CUR_DIR%\\c.ini", true, exe_folder + u"\\c.ini"},
      // A folder on a share keeps the "\\" that opens it.
      {u"%APPDATA%\\\\x.dat", true, u"\\\\srv\\home\\test\\AppData\\Roaming\\x.dat"},
      // Nothing to expand: false, untouched, "/" and "?" included.
      {u"C:\\a/b?.exe", false, u"C:\\a/b?.exe"},
      {u"%temp%\\x", false, u"%temp%\\x"},
      {u"", false, u""},
      // Not set in the environment.
      {u"%ALLUSERSPROFILE%\\x", false, u"%ALLUSERSPROFILE%\\x"},
  });
}

TEST(BuiltinVariables, EnvironmentValuesUpTo258Characters) {
  // "C:\" plus 255 letters is 258 characters. The second block adds one character, and that value
  // makes the call fail and leaves the text untouched.
  const std::string longest = "C:\\" + std::string(255, 'a');
  {
    TestMachine machine(Builder({{"ALLUSERSPROFILE", longest}}));
    std::u16string text = u"%ALLUSERSPROFILE%";
    EXPECT_TRUE(ExpandBuiltinVariables(text));
    EXPECT_EQ(ToUtf8(text), longest);
  }
  {
    TestMachine machine(Builder({{"ALLUSERSPROFILE", longest + "b"}}));
    std::u16string text = u"%ALLUSERSPROFILE%\\x";
    EXPECT_FALSE(ExpandBuiltinVariables(text));
    EXPECT_EQ(text, u"%ALLUSERSPROFILE%\\x");
  }
}

// Fifty expansions of eight '?' in quick succession must give at least two distinct names. The
// digits are therefore not fixed by a value shared across calls made close together.
TEST(BuiltinVariables, DigitsDifferBetweenCallsInOneTick) {
  TestMachine machine(Builder());
  std::set<std::u16string> names;
  for (int i = 0; i < 50; ++i) {
    std::u16string text = u"%TEMP%\\setup_????????.exe";
    ASSERT_TRUE(ExpandBuiltinVariables(text));
    names.insert(text);
  }
  EXPECT_GT(names.size(), 1u);
}

TEST(BuiltinVariables, ProductFolderAndStayingInside) {
  const std::u16string folder = kVorelFolder;
  {
    TestMachine machine(Builder());
    // Without the registry value, the call returns false and the text stays unexpanded.
    Check({{u"%VOREL%\\ostshop.exe", false, u"%VOREL%\\ostshop.exe"}});  // not installed
  }
  // ProgramPath as the product writes it, with a final backslash, and without.
  for (const std::u16string& program_path : {folder + u"\\", folder}) {
    TestMachine machine(Builder());
    InstallVorel(program_path);
    // Containment is decided on the normalised path, but the text keeps ".." as written. When the
    // path leaves the folder, the call returns false with the replacement left in place. "2" right
    // after the folder name and text before a semicolon both fall outside the folder, so the
    // comparison stops at a separator boundary and covers the whole text.
    Check({
        {u"%VOREL%\\ostshop.exe", true, folder + u"\\ostshop.exe"},
        {u"%VOREL%", true, folder},
        {u"%VOREL%\\sub\\..\\x_??.exe", true, folder + u"\\sub\\..\\x_##.exe"},
        {u"%VOREL%//a\\\\b.exe", true, folder + u"\\a\\b.exe"},
        // Leaving the folder: false, the replacement stays.
        {u"%VOREL%\\..\\x.exe", false, folder + u"\\..\\x.exe"},
        {u"%VOREL%\\a\\..\\..\\x.exe", false, folder + u"\\a\\..\\..\\x.exe"},
        // A sibling whose name begins with the folder's is not inside it.
        {u"%VOREL%2\\x.exe", false, folder + u"2\\x.exe"},
        {u"%VOREL%\\..\\Vorel2\\x.exe", false, folder + u"\\..\\Vorel2\\x.exe"},
        {u"C:\\x;%VOREL%\\y.exe", false, u"C:\\x;" + folder + u"\\y.exe"},
    });
  }
}

// The normalisation is purely textual: "." and ".." are resolved, separators are unified, and ".."
// never climbs above the drive or share root. A relative path, a drive-relative path, a rooted
// path without a drive, or a server without a share gives an empty string.
TEST(NormalizePath, FullFormWithoutTheFileSystem) {
  const struct {
    const char16_t* path;
    const char16_t* full;
  } cases[] = {
      {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
      {u"C:/a//b/", u"C:\\a\\b"},
      {u"C:\\..\\..\\x", u"C:\\x"},
      {u"C:\\", u"C:\\"},
      {u"C:\\a\\..", u"C:\\"},
      {u"\\\\srv\\share\\..\\x", u"\\\\srv\\share\\x"},
      {u"\\\\srv\\share", u"\\\\srv\\share\\"},
      {u"a\\b", u""},
      {u"C:a", u""},
      {u"\\a", u""},
      {u"\\\\srv", u""},
      {u"\\\\\\share\\x", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToUtf8(NormalizePath(c.path)), ToUtf8(c.full)) << ToUtf8(c.path);
}

// The document is destroyed on return while items are read later, so Load must keep its own
// copies. EXPECT rather than ASSERT lets a failed parse still return the parser.
KVariableParser Parse(const char* xml) {
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
  KVariableParser parser;
  EXPECT_TRUE(parser.Load(doc.FirstChildElement("variable")));
  return parser;
}

// Mode and mainkey match case-insensitively, and mode is stored as written. Elements are dropped
// if they have another mode, an hkcc root, a missing name or keyname, or are not item elements. A
// missing wow64 counts as 1.
TEST(VariableParser, ItemsThatAreKept) {
  const KVariableParser parser = Parse(R"(<variable>
      <item mode="REGFILE" name="a" mainkey="HKLM" subkey="s\a" keyname="v"/>
      <item mode="regfile" name="b" mainkey="hkcr" subkey="s" keyname="v" wow64="0"/>
      <item mode="RegFile" name="c" mainkey="HkCu" subkey="s" keyname="v"/>
      <item mode="regfile" name="d" mainkey="hkus" subkey="s" keyname="v"/>
      <item mode="regval" name="e" mainkey="hklm" subkey="s" keyname="v"/>
      <item mode="regfile" name="f" mainkey="hkcc" subkey="s" keyname="v"/>
      <item mode="regfile" name="g" mainkey="hklm" subkey="s"/>
      <item mode="regfile" mainkey="hklm" subkey="s" keyname="v"/>
      <other mode="regfile" name="h" mainkey="hklm" subkey="s" keyname="v"/>
    </variable>)");
  const auto& items = parser.items();
  // Of nine elements, only a, b, c and d survive, in document order.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].name, u"a");
  EXPECT_EQ(items[0].rootKey, RegRoot::LocalMachine);
  EXPECT_EQ(items[0].subKey, u"s\\a");
  EXPECT_EQ(items[0].valueName, u"v");
  EXPECT_EQ(items[0].mode, u"REGFILE");
  EXPECT_EQ(items[0].wow64, 1);
  EXPECT_EQ(items[1].rootKey, RegRoot::ClassesRoot);
  EXPECT_EQ(items[1].wow64, 0);
  EXPECT_EQ(items[2].rootKey, RegRoot::CurrentUser);
  EXPECT_EQ(items[2].mode, u"RegFile");
  EXPECT_EQ(items[3].rootKey, RegRoot::Users);

  // Loading from no element fails.
  KVariableParser none;
  EXPECT_FALSE(none.Load(nullptr));
}

// The two items named "dir" show that the first wins. Several items share a registry value so
// views, types and modes can be compared on the same data.
constexpr char kConfig[] = R"(<variable>
    <item mode="regfile" name="dir" mainkey="hklm" subkey="software\test" keyname="dir"/>
    <item mode="regfile" name="dir" mainkey="hklm" subkey="software\test" keyname="other"/>
    <item mode="regfile" name="only64" mainkey="hklm" subkey="software\test64" keyname="v"/>
    <item mode="regfile" name="native" mainkey="hklm" subkey="software\test64" keyname="v" wow64="0"/>
    <item mode="regfile" name="both" mainkey="hklm" subkey="software\test" keyname="dir" wow64="0"/>
    <item mode="RegFile" name="mixed" mainkey="hklm" subkey="software\test" keyname="dir"/>
    <item mode="regfile" name="number" mainkey="hklm" subkey="software\test" keyname="dword"/>
    <item mode="regfile" name="big" mainkey="hklm" subkey="software\test" keyname="qword"/>
    <item mode="regfile" name="list" mainkey="hklm" subkey="software\test" keyname="multi"/>
    <item mode="regfile" name="raw" mainkey="hklm" subkey="software\test" keyname="binary"/>
    <item mode="regfile" name="missing" mainkey="hklm" subkey="software\none" keyname="dir"/>
    <item mode="regfile" name="name" mainkey="hkcu" subkey="software\test" keyname="name"/>
    <item mode="regfile" name="self" mainkey="hkcu" subkey="software\test" keyname="self"/>
    <item mode="regfile" name="other" mainkey="hkcu" subkey="software\test" keyname="other"/>
    <item mode="regfile" name="long" mainkey="hkcu" subkey="software\test" keyname="long"/>
    <item mode="regfile" name="fits" mainkey="hkcu" subkey="software\test" keyname="fits"/>
  </variable>)";

TEST(ConfigVariables, ValuesFromTheRegistry) {
  TestMachine machine(Builder());
  // Values are read into a 260-byte buffer: 129 characters and the
  // terminator fit; a longer value cannot be read and expands to nothing.
  const std::u16string fits_value = u"C:\\" + std::u16string(126, u'f');
  const std::u16string long_value = u"C:\\" + std::u16string(127, u'l');
  // Quoted and ending in a backslash; expansion removes both, giving "C:\Tools".
  SetValue(RegRoot::LocalMachine, u"software\\test", u"dir", RegValue::Sz(u"\"C:\\Tools\\\""));
  // Written only in the 64-bit view. "only64" (no wow64) reads the 32-bit view and finds nothing,
  // while "native" (wow64="0") finds it.
  SetValue(RegRoot::LocalMachine, u"software\\test64", u"v", RegValue::Sz(u"D:\\Native"),
           RegView::Key64);
  // Printed as unsigned decimal: 4000000000 and 2^40 = 1099511627776.
  SetValue(RegRoot::LocalMachine, u"software\\test", u"dword", RegValue::Dword(4000000000u));
  SetValue(RegRoot::LocalMachine, u"software\\test", u"qword", RegValue::Qword(1ull << 40));
  SetValue(RegRoot::LocalMachine, u"software\\test", u"multi",
           RegValue::MultiSz({u"first", u"second"}));
  SetValue(RegRoot::LocalMachine, u"software\\test", u"binary", RegValue::Binary({1, 2}));
  // An expandable string is returned raw; %USERNAME% stays in the result.
  SetValue(RegRoot::CurrentUser, u"software\\test", u"name",
           RegValue::ExpandSz(u"setup_%USERNAME%"));
  // These values contain config variables themselves. Since results are not scanned again, they
  // appear literally and cannot recurse.
  SetValue(RegRoot::CurrentUser, u"software\\test", u"self", RegValue::Sz(u"%#self%\\%#self%"));
  SetValue(RegRoot::CurrentUser, u"software\\test", u"other", RegValue::Sz(u"%#dir%"));
  SetValue(RegRoot::CurrentUser, u"software\\test", u"long", RegValue::Sz(long_value));
  SetValue(RegRoot::CurrentUser, u"software\\test", u"fits", RegValue::Sz(fits_value));
  const KVariableParser parser = Parse(kConfig);

  // An unknown name stays as written while later names still expand. A "%#" with no closing '%'
  // leaves the text unchanged.
  const struct {
    const char16_t* text;
    std::u16string expected;
  } cases[] = {
      {u"%#dir%\\x.exe", u"C:\\Tools\\x.exe"},  // quotes and final "\" go; first item wins
      {u"%#dir%\\a;%#dir%\\b", u"C:\\Tools\\a;C:\\Tools\\b"},
      {u"%#only64%\\x.exe", u"\\x.exe"},  // no wow64: the 32-bit view only
      {u"%#native%\\x.exe", u"D:\\Native\\x.exe"},
      {u"%#both%\\x.exe", u"C:\\Tools\\x.exe"},  // 64-bit view first, then 32-bit
      {u"%#mixed%\\x.exe", u"\\x.exe"},          // kept by the parser, but no value
      {u"%#number%-%#big%", u"4000000000-1099511627776"},
      {u"%#list%|%#raw%|%#missing%", u"first||"},
      {u"%#unknown%\\%#dir%", u"%#unknown%\\C:\\Tools"},
      {u"50%#dir", u"50%#dir"},
      {u"%TEMP%\\%#name%.exe", std::u16string(kTemp) + u"\\setup_%USERNAME%.exe"},
      // A value is not searched again: no loop, no growth.
      {u"%#self%\\x.exe", u"%#self%\\%#self%\\x.exe"},
      {u"%#other%\\x.exe", u"%#dir%\\x.exe"},
      {u"%#fits%\\x.exe", fits_value + u"\\x.exe"},
      {u"%#long%\\x.exe", u"\\x.exe"},
      {u"", u""},
  };
  // Only the resulting text is checked; the expansion's return value plays no part here.
  for (const auto& c : cases) {
    std::u16string text = c.text;
    ExpandConfigVariables(parser, text);
    EXPECT_EQ(ToUtf8(text), ToUtf8(c.expected)) << ToUtf8(c.text);
  }

  // Lookup empties the output before anything else, even on failure. "mixed" is found but yields
  // an empty value, and names are case-sensitive, so "DIR" misses.
  std::u16string value = u"old";
  EXPECT_FALSE(parser.Lookup(u"unknown", value));
  EXPECT_TRUE(value.empty());
  EXPECT_TRUE(parser.Lookup(u"mixed", value));
  EXPECT_TRUE(value.empty());
  EXPECT_FALSE(parser.Lookup(u"DIR", value));
}

// On a 32-bit machine, an item that asks for the native view still gets the value from the only
// view there is.
TEST(ConfigVariables, NativeViewOnlyOn64BitWindows) {
  TestMachine machine(Builder().Architecture("x86"));
  SetValue(RegRoot::LocalMachine, u"software\\test", u"dir", RegValue::Sz(u"C:\\Tools"));
  const KVariableParser parser = Parse(kConfig);
  std::u16string value;
  EXPECT_TRUE(parser.Lookup(u"both", value));
  EXPECT_EQ(ToUtf8(value), "C:\\Tools");
}

// Run context, install configuration and app store are process-wide and live across tests, so each
// test resets them here. The machine member is built before SetUp and destroyed after TearDown.
class SoftwareManager : public ::testing::Test {
 protected:
  // The store mapping counts as asked and disabled: no request leaves.
  void SetUp() override { SetSoftwareMappingForTesting({.done = true}); }
  // Writes into the image's folder and loads the file as the shared installation configuration;
  // the previous content is replaced.
  void LoadConfig(const std::string& text) {
    const std::u16string path = u"C:\\Users\\user\\Downloads\\installconfig.ini";
    platform::MakeDirectories(u"C:\\Users\\user\\Downloads");
    ASSERT_EQ(platform::WriteWholeFile(path, text), 0);
    ASSERT_TRUE(app::TheInstallConfig().Load(path));
  }
  void TearDown() override {
    app::TheRunContext().softId.clear();
    app::TheInstallConfig().Load(u"C:\\none\\installconfig.ini");
    ResetAppStoreForTesting();
  }
  // Default machine, with no product installed and no configuration file.
  TestMachine machine_{Builder()};
};

// The path needs the product variable, and the parameters need the soft id.
constexpr char kCommandConfig[] =
    "[instbysoftmgr]\npath=%VOREL%\\ostshop.exe\nparam=-install:%SOFTID% -src:132\n";

// The soft id first comes from [install]. Once the run context has one, that value takes
// precedence over the configuration.
TEST_F(SoftwareManager, CommandFromTheConfiguration) {
  InstallVorel();
  PutFile(std::u16string(kVorelFolder) + u"\\ostshop.exe");
  LoadConfig(std::string(kCommandConfig) + "[install]\nsoftid=123\n");
  std::u16string path, param;
  ASSERT_TRUE(GetSoftwareManagerCommand(path, param));
  EXPECT_EQ(path, std::u16string(kVorelFolder) + u"\\ostshop.exe");
  EXPECT_EQ(param, u"-install:123 -src:132");

  app::TheRunContext().softId = u"70005922";
  ASSERT_TRUE(GetSoftwareManagerCommand(path, param));
  EXPECT_EQ(param, u"-install:70005922 -src:132");
}

// Each step supplies one missing piece, so every failure message names the only thing still
// lacking.
TEST_F(SoftwareManager, CommandFails) {
  LoadConfig(kCommandConfig);  // no soft id anywhere
  std::u16string path, param;
  EXPECT_FALSE(GetSoftwareManagerCommand(path, param)) << "product not installed";
  InstallVorel();
  EXPECT_FALSE(GetSoftwareManagerCommand(path, param)) << "ostshop.exe missing";
  PutFile(std::u16string(kVorelFolder) + u"\\ostshop.exe");
  EXPECT_FALSE(GetSoftwareManagerCommand(path, param)) << "no soft id";
  app::TheRunContext().softId = u"9";
  EXPECT_TRUE(GetSoftwareManagerCommand(path, param));

  // The section alone is not enough: a missing path fails, and so does a literal path without the
  // product variable.
  LoadConfig("[instbysoftmgr]\nparam=-install:%SOFTID%\n");
  EXPECT_FALSE(GetSoftwareManagerCommand(path, param)) << "no path";
  LoadConfig("[instbysoftmgr]\npath=C:\\tools\\shop.exe\n");
  EXPECT_FALSE(GetSoftwareManagerCommand(path, param)) << "no variable in the path";
}

TEST_F(SoftwareManager, SoftIdOnlyWhenAsked) {
  // Text without the placeholder counts as success and is left as it is.
  std::u16string param = u"-install:1 -src:132";
  EXPECT_TRUE(ExpandSoftId(param));
  EXPECT_EQ(param, u"-install:1 -src:132");
  param = u"-install:%SOFTID% %SOFTID%";
  // With the placeholder present but no soft id anywhere, the call fails. Once the configuration
  // supplies one, every occurrence is replaced.
  EXPECT_FALSE(ExpandSoftId(param));
  LoadConfig("[install]\nsoftid=55\n");
  EXPECT_TRUE(ExpandSoftId(param));
  EXPECT_EQ(param, u"-install:55 55");
}

}  // namespace
}  // namespace engine
