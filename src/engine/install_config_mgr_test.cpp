// The channel install configuration as parsed from its decoded XML: the
// model and its validity rules, the structure a document needs, attribute
// reading (numbers, texts, defaults), the parse-time parameter rules, run
// items, A/B admission and conditions over the check section.
#include "engine/install_config_mgr.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "base/text.h"
#include "support/fixed_leaf.h"
#include "support/scratch.h"

namespace engine {
namespace {

using cf::text::FromUtf8;

// Answers the leaf element's "holds" attribute.
using testsupport::FixedLeaves;

// Item 1 holds, item 2 does not.
constexpr char kCheck[] =
    "<check>"
    "<item id='1' name='yes' value='1'><leaf mode='vpn' switch='1' id='1' holds='1'/></item>"
    "<item id='2' name='no' value='1'><leaf mode='vpn' switch='1' id='1' holds='0'/></item>"
    "</check>";

// An exe file that passes every rule the validity cases exercise: url, a 32-digit hex md5,
// moduletype, path and downloadtype. It serves as the valid neighbour beside files that get
// dropped.
constexpr char kExe[] =
    "<dlfile url='http://h/a.exe' md5='0123456789abcdef0123456789abcdef' moduletype='exe' "
    "path='%TEMP%\\a.exe' downloadtype='1'/>";

// `extra` is pasted verbatim into the start tag, so callers pass whole attributes such as
// softname='first'. Version 3 and Interval 0 are values the validity cases show are accepted.
std::string Tryno(int id, const std::string& files, const std::string& extra = "") {
  return "<tryno id='" + std::to_string(id) + "' version='3' Interval='0' " + extra + ">" + files +
         "</tryno>";
}

// A whole document: the check section, one company holding `trynos`, and
// `tail` after install.
std::string Document(const std::string& trynos, const std::string& tail = "") {
  // The declaration is always utf-8, so byte strings that tests put into attributes must be UTF-8.
  return "<?xml version='1.0' encoding='utf-8'?><root>" + std::string(kCheck) +
         "<install><company id='233' version='4'>" + trynos + "</company></install>" + tail +
         "</root>";
}

class InstallConfigParse : public ::testing::Test {
 protected:
  // Every Parse through config_ takes its leaves from FixedLeaves. Item outcomes therefore follow
  // the holds attribute in kCheck.
  InstallConfigParse() : config_(context_) { config_.SetLeafFactory(FixedLeaves()); }

  // The only file of tryno 5 of a document with one file `dlfile`.
  const DlFile* OnlyFile(const std::string& dlfile) {
    // Returns null on a failed parse, on a missing tryno 5, or when the tryno holds any number of
    // files other than one. Callers can ASSERT_NE before reading fields.
    if (!config_.Parse(Document(Tryno(5, dlfile)))) return nullptr;
    const KTrynoNode* tryno = config_.company()->FindTryno(5);
    return tryno && tryno->FileCount() == 1 ? tryno->File(0) : nullptr;
  }

  testsupport::Scratch scratch_;
  // context_ must be declared before config_. Members are built in declaration order, and
  // config_'s constructor receives context_.
  app::RunContext context_;
  KInstallConfigMgr config_;
};

// Every text attribute is stored exactly as written, with its case kept (moduletype 'Exe', the
// mixed-case md5). The only change is XML entity resolution.
TEST_F(InstallConfigParse, ReadsEveryAttributeOfAPackage) {
  const std::string file =
      "<dlfile url='http://h/a.exe' md5='0123456789ABCDEF0123456789abcdef' moduletype='Exe' "
      "path='%TEMP%\\a.exe' param='/S' paramex='LXg=' funcname='Run' initfuncname='Init' "
      "uninitfuncname='Done' downloadtype='2' "
      "title='\xE5\xAE\x89\xE5\x85\xA8\xE5\x8D\xAB\xE5\xA3\xAB' "
      "abtestrange='1,50' progresstxt='\xE6\xAD\xA3\xE5\x9C\xA8\xE4\xB8\x8B\xE8\xBD\xBD' "
      "condition='1&amp;~2' waitexit='1' sd='2' ndp='3' downloadtime='45' show='4' showpop='5' "
      "delaydownload='6' isvoreldownloadswitch='7' speedcomponentpop='8' productcmdtype='9' "
      "semtype='10' paramdeleters='11' lenovo='12' vorelpack='13'/>";
  const DlFile* f = OnlyFile(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->url, u"http://h/a.exe");
  EXPECT_EQ(f->md5, u"0123456789ABCDEF0123456789abcdef");
  EXPECT_EQ(f->moduleType, u"Exe");
  EXPECT_EQ(f->path, u"%TEMP%\\a.exe");
  EXPECT_EQ(f->param, u"/S");
  EXPECT_EQ(f->paramEx, u"LXg=");
  EXPECT_EQ(f->funcName, u"Run");
  EXPECT_EQ(f->initFuncName, u"Init");
  EXPECT_EQ(f->uninitFuncName, u"");  // never read
  EXPECT_EQ(f->downloadType, u"2");
  EXPECT_EQ(f->title, u"安全卫士");
  EXPECT_EQ(f->abTestRange, u"1,50");
  EXPECT_EQ(f->progressTxt, u"正在下载");
  // The parser resolves &amp;, so the stored condition holds a plain ampersand.
  EXPECT_EQ(f->condition, u"1&~2");
  const std::vector<int32_t> numbers = {f->waitExit,
                                        f->sd,
                                        f->ndp,
                                        f->downloadTime,
                                        f->show,
                                        f->showPop,
                                        f->delayDownload,
                                        f->isVorelDownloadSwitch,
                                        f->speedComponentPop,
                                        f->productCmdType,
                                        f->semType,
                                        f->paramDeleters,
                                        f->lenovo,
                                        f->vorelPack};
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 45, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_FALSE(f->IsRun());
}

TEST_F(InstallConfigParse, NumbersAndTheirDefaults) {
  struct Case {
    std::string attributes;
    int32_t downloadTime, vorelPack, sd;
  };
  // downloadtime falls back to 300 when it is absent, 0 or negative. vorelpack is 1 only when
  // absent: '0' and 'x' both give 0. Leading spaces and '+' are accepted and trailing text is
  // ignored, so ' 12s' gives 12 and '+7' gives 7.
  const Case cases[] = {
      {"", 300, 1, 0},
      {"downloadtime='0' vorelpack='0'", 300, 0, 0},
      {"downloadtime='-5' vorelpack='x'", 300, 0, 0},
      {"downloadtime=' 12s' sd='+7'", 12, 1, 7},
      // Digit runs beyond 32 bits stop at the ends of the range.
      {"downloadtime='99999999999999999999' sd='-99999999999999999999'", INT32_MAX, 1, INT32_MIN},
      {"downloadtime='-99999999999999999999' sd='2147483648'", 300, 1, INT32_MAX},
  };
  for (const Case& c : cases) {
    const std::string file = "<dlfile moduletype='run' path='C:\\p.exe' " + c.attributes + "/>";
    const DlFile* f = OnlyFile(file);
    ASSERT_NE(f, nullptr) << c.attributes;
    EXPECT_EQ(f->downloadTime, c.downloadTime) << c.attributes;
    EXPECT_EQ(f->vorelPack, c.vorelPack) << c.attributes;
    EXPECT_EQ(f->sd, c.sd) << c.attributes;
  }
}

TEST_F(InstallConfigParse, ValidityOfPackagesTrynosAndTheCompany) {
  struct Case {
    const char* what;
    std::string trynos;
    bool parses;
    std::vector<std::pair<int32_t, size_t>> trynoFiles;  // id, number of files
  };
  const std::string exeWithoutMd5 =
      "<dlfile url='http://h/a.exe' moduletype='exe' path='C:\\a.exe' downloadtype='1'/>";
  const std::string runUpper = "<dlfile moduletype='RUN' path='C:\\Windows\\notepad.exe'/>";
  // A file that fails its rules is dropped from its tryno, and a tryno left without files is
  // dropped from the company. Parse fails only when no tryno remains, as in the first and last
  // cases.
  const Case cases[] = {
      {"an exe without md5 in the only tryno", Tryno(5, exeWithoutMd5), false, {}},
      {"an exe without md5 beside a valid file", Tryno(5, exeWithoutMd5 + kExe), true, {{5, 1}}},
      {"RUN in capitals without url", Tryno(5, runUpper), true, {{5, 1}}},
      {"a dll without downloadtype",
       Tryno(5, "<dlfile url='u' md5='m' moduletype='dll' path='p'/>" + std::string(kExe)),
       true,
       {{5, 1}}},
      {"no moduletype or no path",
       Tryno(5,
             "<dlfile url='u' md5='m' path='p' downloadtype='1'/>"
             "<dlfile url='u' md5='m' moduletype='exe' downloadtype='1'/>" +
                 std::string(kExe)),
       true,
       {{5, 1}}},
      {"tryno id 0 is valid, -1 is not", Tryno(0, kExe) + Tryno(-1, kExe), true, {{0, 1}}},
      {"tryno version 0",
       "<tryno id='5' version='0' Interval='0'>" + std::string(kExe) + "</tryno>" + Tryno(6, kExe),
       true,
       {{6, 1}}},
      {"negative Interval, absent Interval",
       "<tryno id='5' version='1' Interval='-1'>" + std::string(kExe) +
           "</tryno><tryno id='6' version='1'>" + kExe + "</tryno>",
       true,
       {{6, 1}}},
      {"a tryno without files", Tryno(5, "") + Tryno(6, kExe), true, {{6, 1}}},
      {"no tryno at all", "", false, {}},
  };
  for (const Case& c : cases) {
    KInstallConfigMgr config(context_);
    config.SetLeafFactory(FixedLeaves());
    ASSERT_EQ(config.Parse(Document(c.trynos)), c.parses) << c.what;
    if (!c.parses) continue;
    std::vector<std::pair<int32_t, size_t>> seen;
    // Records id and file count of every tryno that survived, for comparison with the expected
    // pairs.
    for (const auto& [id, tryno] : config.company()->trynos)
      seen.emplace_back(id, tryno->FileCount());
    EXPECT_EQ(seen, c.trynoFiles) << c.what;
  }

  // A company with id 0, with version 0 or without an id fails the whole parse, even around a
  // valid tryno. These documents also lack an XML declaration.
  for (const char* company : {"id='0' version='4'", "id='233' version='0'", "version='4'"}) {
    const std::string xml = std::string("<root>") + kCheck + "<install><company " + company + ">" +
                            Tryno(5, kExe) + "</company></install></root>";
    EXPECT_FALSE(config_.Parse(xml)) << company;
  }
}

TEST_F(InstallConfigParse, TheFirstOfTwoTrynosWithOneIdStays) {
  // The second tryno with id 7 is ignored entirely, including its two files.
  ASSERT_TRUE(config_.Parse(Document(Tryno(7, kExe, "softname='first'") +
                                     Tryno(7, kExe + std::string(kExe), "softname='second'"))));
  const KTrynoNode* tryno = config_.company()->FindTryno(7);
  ASSERT_NE(tryno, nullptr);
  EXPECT_EQ(tryno->softName, u"first");
  EXPECT_EQ(tryno->FileCount(), 1u);
  // Exactly that id, no other; files by index, none past the end.
  EXPECT_EQ(config_.company()->FindTryno(5), nullptr);
  EXPECT_NE(tryno->File(0), nullptr);
  EXPECT_EQ(tryno->File(1), nullptr);
  // static_cast<size_t>(-1) is the largest size_t. File must answer null for it as for any index
  // at or past FileCount.
  EXPECT_EQ(tryno->File(static_cast<size_t>(-1)), nullptr);
}

TEST_F(InstallConfigParse, TrynoAttributesAndUtf8Texts) {
  ASSERT_TRUE(
      config_.Parse(Document("<tryno id='5' version='12' Interval='30' condition='1|2' "
                             "softname='\xE5\xAE\x89\xE5\x85\xA8\xE5\xA5\x97\xE8\xA3\x85'>" +
                             std::string(kExe) + "</tryno>")));
  EXPECT_EQ(config_.company()->id, 233);
  EXPECT_EQ(config_.company()->version, 4);
  const KTrynoNode* tryno = config_.company()->FindTryno(5);
  ASSERT_NE(tryno, nullptr);
  EXPECT_EQ(tryno->version, 12);
  // Only the capitalised attribute name Interval is used for this field, as in every document of
  // these tests.
  EXPECT_EQ(tryno->interval, 30);
  EXPECT_EQ(tryno->condition, u"1|2");
  EXPECT_EQ(tryno->softName, u"安全套装");
}

TEST_F(InstallConfigParse, ADocumentNeedsRootCheckInstallAndCompany) {
  const std::string company = "<company id='233' version='4'>" + Tryno(5, kExe) + "</company>";
  struct Case {
    const char* what;
    std::string xml;
  };
  // Element names are matched exactly, so 'Root' fails. check, install and company must all be
  // present, with company directly inside install.
  const Case cases[] = {
      {"another document element",
       "<config>" + std::string(kCheck) + "<install>" + company + "</install></config>"},
      {"root in capitals",
       "<Root>" + std::string(kCheck) + "<install>" + company + "</install></Root>"},
      {"no check", "<root><install>" + company + "</install></root>"},
      {"no install", "<root>" + std::string(kCheck) + company + "</root>"},
      {"no company",
       "<root>" + std::string(kCheck) + "<install>" + Tryno(5, kExe) + "</install></root>"},
      {"an XML error", "<root>" + std::string(kCheck) + "<install>" + company + "</root>"},
      {"no text", ""},
      {"text that is no XML", "seminstall"},
  };
  // Empty text and text that is not XML fail, rather than parsing to an empty configuration.
  for (const Case& c : cases) EXPECT_FALSE(config_.Parse(c.xml)) << c.what;

  // Only the first company counts; the first check section holds the rules.
  const std::string two = "<root>" + std::string(kCheck) + "<check/><install>" + company +
                          "<company id='1' version='1'>" + Tryno(9, kExe) +
                          "</company></install></root>";
  // The first check section (kCheck, 2 items) supplies the rules even though an empty second one
  // follows. The second company and its tryno 9 are ignored.
  ASSERT_TRUE(config_.Parse(two));
  EXPECT_EQ(config_.company()->id, 233);
  EXPECT_EQ(config_.checks()->items().size(), 2u);
}

TEST_F(InstallConfigParse, AFailedParseKeepsThePreviousConfiguration) {
  ASSERT_TRUE(config_.Parse(Document(Tryno(5, kExe),
                                     "<run><item path='C:\\after.exe'/></run>"
                                     "<variable><item mode='regfile' name='v' mainkey='hklm' "
                                     "subkey='S' keyname='k'/></variable>")));
  ASSERT_EQ(config_.runItems().size(), 1u);
  // This exe has no url, md5 or downloadtype, so its tryno ends up empty and no tryno remains. The
  // failed Parse leaves company, checks, run items and variables from the first document
  // untouched.
  EXPECT_FALSE(config_.Parse(Document(Tryno(5, "<dlfile moduletype='exe' path='p'/>"))));
  ASSERT_NE(config_.company(), nullptr);
  EXPECT_NE(config_.company()->FindTryno(5), nullptr);
  EXPECT_EQ(config_.checks()->items().size(), 2u);
  EXPECT_EQ(config_.runItems().size(), 1u);
  EXPECT_EQ(config_.variables().items().size(), 1u);
  // A later sound document replaces everything, the run list too.
  ASSERT_TRUE(config_.Parse(Document(Tryno(6, kExe))));
  EXPECT_EQ(config_.company()->FindTryno(5), nullptr);
  EXPECT_TRUE(config_.runItems().empty());
  EXPECT_TRUE(config_.variables().items().empty());
}

TEST_F(InstallConfigParse, RunItemsTurnMarksIntoQuotes) {
  ASSERT_TRUE(config_.Parse(
      Document(Tryno(5, kExe),
               "<run><item path='%TEMP%\\after.exe' param='/S #@#C:\\a b#@#' condition='1'/>"
               "<item param='/x'/><item path='' param='/y'/><item path='C:\\b.exe'/></run>")));
  // The second and third run items are dropped: one has no path, the other an empty path. Each #@#
  // mark becomes a double quote, so '/S #@#C:\a b#@#' gives '/S "C:\a b"'.
  ASSERT_EQ(config_.runItems().size(), 2u);
  EXPECT_EQ(config_.runItems()[0]->path, u"%TEMP%\\after.exe");
  EXPECT_EQ(config_.runItems()[0]->param, u"/S \"C:\\a b\"");
  EXPECT_EQ(config_.runItems()[0]->condition, u"1");
  EXPECT_EQ(config_.runItems()[1]->path, u"C:\\b.exe");
  EXPECT_EQ(config_.runItems()[1]->param, u"");
}

TEST_F(InstallConfigParse, TheRsSwitchAtParseTime) {
  struct Case {
    std::u16string param;
    int source;
    int32_t deleters;
    std::u16string expected;
  };
  // Source 2 empties the value of -rs: and takes precedence over deleters. Otherwise any nonzero
  // deleters, -1 included, removes the switch and one following space, so '-a -rs:12 -b' gives '-a
  // -b' but '-a -rs:12' gives '-a '. '-rs:1-2-3' loses only '-rs:1'.
  const Case cases[] = {
      {u"-a -rs:12 -b", 0, 1, u"-a -b"},
      {u"-a -rs:12 -b", 2, 0, u"-a -rs: -b"},
      {u"-a -rs:12 -b", 2, 1, u"-a -rs: -b"},  // source 2 comes first
      {u"-a -rs:12 -b", 0, 0, u"-a -rs:12 -b"},
      {u"-a -rs:12 -b", 1, 0, u"-a -rs:12 -b"},
      {u"-a -rs:12", 0, 1, u"-a "},
      {u"-a -rs:12", 2, 0, u"-a -rs:"},
      {u"-rs:1-2-3", 0, -1, u"-2-3"},
      {u"-a -b", 2, 1, u"-a -b"},
      {u"", 2, 1, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyParamRules(c.param, c.source, c.deleters), c.expected)
        << cf::text::ToUtf8(c.param) << " source " << c.source << " deleters " << c.deleters;

  // The same through a document, with the run context's source.
  const std::string file =
      "<dlfile moduletype='run' path='p' param='-a -rs:12 -b' paramdeleters='1'/>";
  EXPECT_EQ(OnlyFile(file)->param, u"-a -b");
  // OnlyFile parses again, so the new source takes effect. The rule is applied at parse time from
  // the run context.
  context_.source = 2;
  EXPECT_EQ(OnlyFile(file)->param, u"-a -rs: -b");
}

TEST_F(InstallConfigParse, ConditionsOverTheCheckSection) {
  int32_t failed = -1;
  std::u16string pattern;
  // Before any successful Parse there are no rules to evaluate, whatever the expression.
  EXPECT_EQ(config_.CheckCondition("1", failed, pattern), kConditionNoRules);
  ASSERT_TRUE(config_.Parse(Document(Tryno(5, kExe))));
  EXPECT_EQ(config_.CheckCondition("1", failed, pattern), kConditionHolds);
  // Item 2's leaf has holds='0', so '1&2' is false and `failed` names item 2.
  EXPECT_EQ(config_.CheckCondition("1&2", failed, pattern), kConditionFalse);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(config_.keyedConditions(), nullptr);
}

// An empty number reads as 0, as the C library's conversion reads it: ",50"
// admits 1 to 50, "10," nothing.
TEST(AbTest, Admission) {
  struct Case {
    std::u16string range;
    int value;
    bool admitted;
  };
  // A range 'low,high' admits low through high inclusive. Fewer than two fields, or a first or
  // second field that is not a number, admits every value; this includes 'x,50', 'x' after a
  // leading space as in ' 1,50', and '7'. Fields after the second are ignored. A range with low
  // above high, such as '60,40' or '10,' (10 to 0), admits nothing.
  const Case cases[] = {
      {u"1,50", 1, true},     {u"1,50", 50, true},
      {u"1,50", 51, false},   {u"1,50", 100, false},
      {u"51,100", 50, false}, {u"51,100", 51, true},
      {u"", 73, true},        {u"x,50", 99, true},
      {u"1,x", 99, true},     {u"7", 99, true},
      {u"1,50,x", 60, false}, {u" 1,50", 60, true},
      {u",50", 1, true},      {u",50", 50, true},
      {u",50", 51, false},    {u"10,", 10, false},
      {u"10,", 1, false},     {u",", 1, false},
      {u"60,40", 50, false},  {u"1,99999999999", 100, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AbTestAdmits(c.range, c.value), c.admitted)
        << cf::text::ToUtf8(c.range) << " with " << c.value;
}

TEST(AbTest, DrawnValuesLieBetween1And100) {
  // Has 101 slots so each draw indexes directly; slot 0 stays unused.
  std::vector<int> seen(101);
  for (int i = 0; i < 2000; ++i) {
    const int v = DrawAbValue();
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 100);
    ++seen[v];
  }
  // One generator for the process: successive draws differ.
  int distinct = 0;
  for (int n : seen) distinct += n > 0;
  // 2000 draws over 100 values should reach well over half of them if draws vary.
  EXPECT_GT(distinct, 50);
}

TEST(ConfigEndpoint, DocumentUrlAndServerBase) {
  // The path is /seminstall/<company>/<tryno>.xml. A nonzero fourth argument adds _<n> before
  // .xml, and the time goes into the query verbatim, even negative.
  EXPECT_EQ(ConfigDocumentUrl(u"http://h", 233, 5, 0, 1700000000),
            u"http://h/seminstall/233/5.xml?time=1700000000");
  EXPECT_EQ(ConfigDocumentUrl(u"http://h", 233, 5, 2, -5),
            u"http://h/seminstall/233/5_2.xml?time=-5");
  EXPECT_EQ(ConfigServerBase(), kDefaultConfigServerBase);
  // Surrounding spaces and the trailing slash are trimmed. Setting an empty base restores the
  // default, which also leaves later tests with it.
  SetConfigServerBase(u" http://127.0.0.1:8080/x/ ");
  EXPECT_EQ(ConfigServerBase(), u"http://127.0.0.1:8080/x");
  SetConfigServerBase(u"");
  EXPECT_EQ(ConfigServerBase(), kDefaultConfigServerBase);
}

}  // namespace
}  // namespace engine
