/*
 * Explains, without installing anything, what the installer would do with a channel configuration
 * on a simulated machine. Explain reads the file, decodes it when it is not plain XML, and copies
 * the machine folder to a scratch folder. It then hands the XML to an Explainer, which loads it
 * through the installer's own configuration manager. The Explainer prints the machine, the
 * channel, the parts the parser dropped, the environment check, each package in order and the
 * follow-up programs. Where the installer's parser only refuses, helpers re-read the raw XML with
 * tinyxml2 to say why. Codes are named through the shared catalogue.
 */
#include "explain.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/installed_products.h"
#include "app/run_context.h"
#include "base/text.h"
#include "code_catalogue.h"
#include "engine/check_leaves.h"
#include "engine/condition_rules.h"
#include "engine/config_document.h"
#include "engine/config_text.h"
#include "engine/detector.h"
#include "engine/install_config_mgr.h"
#include "engine/os_version.h"
#include "engine/package_path.h"
#include "engine/variables.h"
#include "platform/file.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"
#include "signer.h"

namespace configtool {
namespace {

namespace fs = std::filesystem;
using cf::text::ToUtf8;

// Converts the engine's UTF-16 text to UTF-8 for the output streams.
std::string U8(std::u16string_view text) { return ToUtf8(text); }

// "252 (path expansion failed while matching)", from the project's catalogue.
std::string Code(codes::Context context, int code) { return codes::CodeWithMeaning(context, code); }

// Reads the whole file byte for byte. An empty file succeeds with an empty body; only an open
// failure or a hard read error returns false.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Skips one UTF-8 byte-order mark and leading blanks. Empty or all-blank text is not XML, so
// Explain treats it as a signed document and reports the decoding failure.
bool LooksLikeXml(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

// A copy of the machine in a scratch folder: the sim writes its journal and
// objects into the machine folder, and explaining must leave it as it was.
class MachineCopy {
 public:
  // Removes the scratch folder and everything copied into it, ignoring errors. folder_ is still
  // empty when Make failed before the folder existed.
  ~MachineCopy() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  bool Make(const std::string& from, std::string& error) {
    std::error_code ec;
    // machine.json is the test that the source is a simulated machine at all; nothing is created
    // before it passes.
    if (!fs::is_regular_file(fs::path(from) / "machine.json", ec)) {
      error = from + ": not a simulated machine (no machine.json)";
      return false;
    }
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed and then kept as the folder name.
    std::string pattern = (fs::temp_directory_path() / "zentrel-explain.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      error = "cannot make a scratch folder";
      return false;
    }
    // Set before copying so that a failed or partial copy is still removed by the destructor.
    folder_ = pattern;
    // The source folder's contents land directly in the scratch folder, so machine.json sits at
    // its top as in the source.
    fs::copy(from, folder_, fs::copy_options::recursive, ec);
    if (ec) {
      error = "cannot copy " + from + ": " + ec.message();
      return false;
    }
    try {
      // Loading the copy once turns a broken machine description into an error message here rather
      // than a failure midway through the explanation. ZENTREL_MACHINE is set only after this
      // succeeds, and it names the copy, never the original folder.
      platform::sim::Machine check(folder_.string());
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
    ::setenv("ZENTREL_MACHINE", folder_.c_str(), 1);
    return true;
  }

 private:
  // The scratch folder, or empty until mkdtemp succeeds.
  fs::path folder_;
};

// Why the installer's parser refuses a document (it only answers yes or no).
std::string WhyInvalid(const std::string& xml) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
    return std::string("XML error: ") + (doc.ErrorStr() ? doc.ErrorStr() : "?");
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || std::string_view(root->Name()) != "root")
    return "the document element is not <root>";
  if (!root->FirstChildElement("check")) return "no <check> section";
  const tinyxml2::XMLElement* install = root->FirstChildElement("install");
  if (!install) return "no <install> section";
  const tinyxml2::XMLElement* company = install->FirstChildElement("company");
  if (!company) return "no <company> in <install>";
  if (engine::ConfigNumber(*company, "id") <= 0) return "the company id is not above 0";
  if (engine::ConfigNumber(*company, "version") <= 0) return "the company version is not above 0";
  return "the company has no valid tryno (each needs id >= 0, version > 0, Interval >= 0 and a "
         "valid dlfile)";
}

// What is missing from a dlfile the parser dropped.
std::string WhyFileInvalid(const tinyxml2::XMLElement& e) {
  // moduletype and path are needed by every file; url, md5 and downloadtype are needed only when
  // moduletype is not "run" in any letter case. Example: a "run" file without path gives "no
  // path", and an exe without url and md5 gives "no url, md5". "?" means none of these fields is
  // empty.
  std::vector<std::string> missing;
  const std::u16string type = engine::ConfigText(e, "moduletype");
  for (const char* name : {"moduletype", "path"})
    if (engine::ConfigText(e, name).empty()) missing.push_back(name);
  if (!cf::text::EqualsIgnoreCase(type, u"run"))
    for (const char* name : {"url", "md5", "downloadtype"})
      if (engine::ConfigText(e, name).empty()) missing.push_back(name);
  std::string text;
  for (const std::string& m : missing) text += (text.empty() ? "" : ", ") + m;
  return text.empty() ? "?" : "no " + text;
}

// Why a check item of the document is not among the loaded rules, or empty
// when it loads.
std::string WhyItemDropped(const tinyxml2::XMLElement& item) {
  // Tests in a fixed order and returns the first reason found. It checks the item's id, name and
  // value attributes, then each leaf's mode, known kind, id and the attributes its kind requires,
  // and last the characters of value and its parentheses.
  for (const char* name : {"id", "name", "value"})
    if (!item.Attribute(name)) return std::string("no ") + name;
  for (auto* leaf = item.FirstChildElement("leaf"); leaf; leaf = leaf->NextSiblingElement("leaf")) {
    const std::optional<std::u16string> mode = engine::ConfigAttribute(*leaf, "mode");
    // The label is built before the id check, so the message for a leaf without id names its mode
    // instead.
    const std::string label = "leaf " + U8(engine::ConfigText(*leaf, "id"));
    if (!mode) return label + " has no mode";
    const auto kind = engine::CheckLeafKindFromMode(*mode);
    if (!kind) return label + ": unknown mode \"" + U8(*mode) + "\"";
    if (!leaf->Attribute("id")) return "a " + U8(*mode) + " leaf has no id";
    for (const char* name : engine::RequiredLeafAttributes(*kind))
      if (!leaf->Attribute(name)) return label + " (" + U8(*mode) + ") has no " + name;
  }
  const std::u16string value = engine::ConfigText(item, "value");
  // Counts "(" as +1 and ")" as -1; only a nonzero total is reported as unbalanced.
  int depth = 0;
  for (char16_t c : value) {
    if (!((c >= u'0' && c <= u'9') || c == u'&' || c == u'|' || c == u'~' || c == u'(' ||
          c == u')'))
      return "its value \"" + U8(value) + "\" holds other characters than digits and & | ~ ( )";
    depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
  }
  if (depth != 0) return "its value \"" + U8(value) + "\" has unbalanced parentheses";
  return {};
}

// The item ids a condition names, in order, without repeats.
std::vector<int32_t> ItemIds(std::u16string_view condition) {
  // Reads each run of digits as one id and keeps only its first occurrence. Example: "12&(3|~12)"
  // gives 12, 3.
  std::vector<int32_t> ids;
  for (size_t i = 0; i < condition.size();) {
    if (condition[i] < u'0' || condition[i] > u'9') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < condition.size() && condition[i] >= u'0' && condition[i] <= u'9') ++i;
    const int32_t id = cf::text::ReadDecimal(condition.substr(start, i - start));
    bool seen = false;
    for (int32_t known : ids) seen = seen || known == id;
    if (!seen) ids.push_back(id);
  }
  return ids;
}

// Names each leaf kind for the item detail lines; "?" appears only for a value outside the
// enumerators.
const char* ModeName(engine::CheckLeafKind kind) {
  using K = engine::CheckLeafKind;
  switch (kind) {
    case K::Reg:
      return "reg";
    case K::Service:
      return "service";
    case K::KernelObject:
      return "kernelobject";
    case K::Driver:
      return "driver";
    case K::RegFile:
      return "regfile";
    case K::VarExFile:
      return "varexfile";
    case K::FullPathFile:
      return "fullpathfile";
    case K::OsVersion:
      return "osversion";
    case K::UninstCounts:
      return "uninstcounts";
    case K::CityBlackList:
      return "cityblacklist";
    case K::Vpn:
      return "vpn";
    case K::VmVare:
      return "vmvare";
    case K::UninstCountAndTime:
      return "uninstcountandtime";
  }
  return "?";
}

class Explainer {
 public:
  // manager_ is given context_, which is declared before it and so constructed first; reversing
  // the two member declarations would hand the manager an unconstructed context.
  Explainer(const ExplainOptions& options, std::ostream& out)
      : options_(options), out_(out), manager_(context_) {}

  int Run(const std::string& xml, std::ostream& err);

 private:
  // code is the manager's condition verdict. The output uses firstFailed and pattern only when
  // that verdict is kConditionFalse.
  struct ConditionResult {
    int code = 0;
    int32_t firstFailed = 0;
    std::u16string pattern;
  };

  // The manager takes the condition as UTF-8, so the UTF-16 text is converted on the way in.
  ConditionResult Evaluate(std::u16string_view condition) {
    ConditionResult r;
    r.code = manager_.CheckCondition(U8(condition), r.firstFailed, r.pattern);
    return r;
  }

  void PrintMachine();
  void PrintDroppedParts(const tinyxml2::XMLDocument& doc, int32_t trynoId);
  // Prints the condition's verdict and, when it fails, why. True when it holds.
  bool PrintCondition(std::u16string_view condition, const char* indent);
  void PrintItemDetail(int32_t id, const char* indent);
  std::string AbSummary(std::u16string_view range, bool& anyAdmitted, bool& allAdmitted) const;
  // Returns false when the matching step stops at this file.
  bool PrintFile(size_t index, const engine::DlFile& file);
  void PrintRunItems();

  ExplainOptions options_;
  std::ostream& out_;
  app::RunContext context_;
  engine::KInstallConfigMgr manager_;
};

// Prints what the platform layer reports for the machine. A product_type other than 1
// (workstation) is shown as a server, and the city comes from the options, printed as "unknown"
// when none was given.
void Explainer::PrintMachine() {
  const platform::WindowsVersion v = platform::TrueWindowsVersion();
  const bool is64 = platform::Is64BitWindows();
  out_ << "machine        " << options_.machinePath << ": Windows " << v.major << "." << v.minor
       << "." << v.build << (v.product_type == 1 ? "" : " server") << (is64 ? " 64-bit" : " 32-bit")
       << ", OsVersionCode " << engine::OsVersionCode() << ", product "
       << (app::IsVorelInstalled() ? "installed" : "not installed") << ", city "
       << (options_.city ? *options_.city : std::string("unknown")) << "\n";
}

// Collects notes on check items, and on the dlfiles of the chosen tryno only, that would not load.
// It re-reads the raw document because a dropped part can only be found there.
void Explainer::PrintDroppedParts(const tinyxml2::XMLDocument& doc, int32_t trynoId) {
  const tinyxml2::XMLElement* root = doc.RootElement();
  std::vector<std::string> notes;
  if (const auto* check = root->FirstChildElement("check")) {
    for (auto* item = check->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
      const std::string why = WhyItemDropped(*item);
      if (!why.empty())
        notes.push_back("check item " + U8(engine::ConfigText(*item, "id")) + " \"" +
                        U8(engine::ConfigText(*item, "name")) + "\" is dropped: " + why +
                        "; conditions naming it count it as true");
    }
  }
  const auto* company = root->FirstChildElement("install")->FirstChildElement("company");
  // seen records the ids of all trynos, so only the first tryno with the chosen id has its files
  // probed; any later one gets a note.
  std::set<int32_t> seen;
  for (auto* t = company->FirstChildElement("tryno"); t; t = t->NextSiblingElement("tryno")) {
    const int32_t id = engine::ConfigNumber(*t, "id");
    const bool duplicate = !seen.insert(id).second;
    if (id != trynoId) continue;
    if (duplicate) {
      notes.push_back("a second tryno " + std::to_string(id) +
                      " is ignored: the first of equal ids counts");
      continue;
    }
    // index counts every dlfile element, valid or not, so the number in a note is the document
    // position, not the package number printed later.
    int index = 0;
    for (auto* f = t->FirstChildElement("dlfile"); f; f = f->NextSiblingElement("dlfile")) {
      ++index;
      // Rebuilds a DlFile from the element's moduletype, path, url, md5 and downloadtype and asks
      // IsValid. These are the same fields WhyFileInvalid inspects.
      engine::DlFile probe;
      probe.moduleType = engine::ConfigText(*f, "moduletype");
      probe.path = engine::ConfigText(*f, "path");
      probe.url = engine::ConfigText(*f, "url");
      probe.md5 = engine::ConfigText(*f, "md5");
      probe.downloadType = engine::ConfigText(*f, "downloadtype");
      if (!probe.IsValid())
        notes.push_back("dlfile " + std::to_string(index) + " of the document (\"" +
                        U8(engine::ConfigText(*f, "title")) +
                        "\") is dropped: " + WhyFileInvalid(*f));
    }
  }
  for (const std::string& n : notes) out_ << "note           " << n << "\n";
}

// Prints every loaded item with this id: its value, the 0/1 pattern built from its leaves and the
// result. It then prints the last result and finding each of its leaves kept.
void Explainer::PrintItemDetail(int32_t id, const char* indent) {
  const engine::KCheckParser* checks = manager_.checks();
  bool any = false;
  for (const auto& item : checks->items()) {
    if (item->id() != id) continue;
    any = true;
    std::u16string pattern;
    int value = 0;
    const bool evaluated = item->BuildResultPattern(pattern) &&
                           engine::EvaluateBoolExpression(pattern, value) == engine::kExpressionOk;
    // An item that evaluates to true can still be the first failed one when the condition writes
    // it under ~, hence the note.
    out_ << indent << "item " << id << " \"" << U8(item->name()) << "\" = " << U8(item->value())
         << " = " << U8(pattern) << " -> "
         << (evaluated ? (value ? "true (the condition negates it)" : "false")
                       : "cannot be evaluated")
         << "\n";
    for (const auto& leaf : item->leaves()) {
      out_ << indent << "  leaf " << leaf->id() << " " << ModeName(leaf->kind());
      const std::u16string what = leaf->Describe();
      if (!what.empty()) out_ << " (" << U8(what) << ")";
      const std::optional<bool>& result = leaf->lastResult();
      out_ << ": " << (!result ? "not referenced" : *result ? "true" : "false");
      if (!leaf->lastFinding().empty()) out_ << " - " << U8(leaf->lastFinding());
      out_ << "\n";
    }
  }
  // Matches the rule, also stated in the dropped-part notes, that a condition naming a missing
  // item counts it as true.
  if (!any) out_ << indent << "item " << id << " does not exist: it counts as true\n";
}

// An empty condition holds without calling the manager. Otherwise, for holds and false only, the
// verdict is followed by each named item's own 0/1 value, and for false by the first failed item's
// detail under indent. Only kConditionHolds returns true, so malformed or refused conditions count
// as not holding.
bool Explainer::PrintCondition(std::u16string_view condition, const char* indent) {
  if (condition.empty()) {
    out_ << "none: holds\n";
    return true;
  }
  const ConditionResult r = Evaluate(condition);
  out_ << U8(condition) << ": ";
  switch (r.code) {
    case engine::kConditionHolds:
      out_ << "holds";
      break;
    case engine::kConditionFalse:
      out_ << "false (" << engine::kConditionFalse << "), first failed item " << r.firstFailed
           << ", pattern " << U8(r.pattern);
      break;
    case engine::kConditionMalformed:
      out_ << "malformed: " << Code(codes::Context::kCondition, r.code)
           << "; the items' values do not form an expression";
      break;
    case engine::kConditionBadCharacter:
      out_ << "refused: " << Code(codes::Context::kCondition, r.code) << "; no blanks either";
      break;
    default:
      out_ << "code " << Code(codes::Context::kCondition, r.code);
  }
  // Each item's own value, so that a holding condition shows why as well.
  std::string values;
  for (int32_t id : ItemIds(condition)) {
    std::u16string pattern;
    int value = 0;
    // Items the checks cannot evaluate show as "absent" and do not stop the list.
    const bool evaluated = manager_.checks()->EvaluateItem(id, pattern, value);
    values += (values.empty() ? "" : ", ") + std::to_string(id) + "=" +
              (evaluated ? std::to_string(value) : std::string("absent"));
  }
  if (r.code == engine::kConditionHolds || r.code == engine::kConditionFalse)
    out_ << " [items " << values << "]";
  out_ << "\n";
  if (r.code == engine::kConditionFalse) {
    PrintItemDetail(r.firstFailed, indent);
  }
  return r.code == engine::kConditionHolds;
}

// With a fixed A/B value the range is tested once, and both flags get that one answer. Without
// one, every value from 1 to 100 is probed: anyAdmitted is set when at least one passes,
// allAdmitted when all 100 do. Example: a range admitting 21 to 40 prints "runs whose A/B value is
// 21 to 40 (20 of 100)", and the count exposes gaps between first and last.
std::string Explainer::AbSummary(std::u16string_view range, bool& anyAdmitted,
                                 bool& allAdmitted) const {
  if (options_.abValue) {
    anyAdmitted = allAdmitted = engine::AbTestAdmits(range, *options_.abValue);
    return (range.empty() ? std::string("no range") : "range " + U8(range)) + ", A/B value " +
           std::to_string(*options_.abValue) + ": " + (anyAdmitted ? "admitted" : "not admitted");
  }
  int first = 0, last = 0, count = 0;
  for (int v = 1; v <= 100; ++v)
    if (engine::AbTestAdmits(range, v)) {
      if (!count) first = v;
      last = v;
      ++count;
    }
  anyAdmitted = count > 0;
  allAdmitted = count == 100;
  if (range.empty()) return "no range: every run";
  if (allAdmitted) return "range " + U8(range) + " is not two numbers: every run";
  if (!anyAdmitted) return "range " + U8(range) + ": no run (A/B values are 1 to 100)";
  return "range " + U8(range) + ": runs whose A/B value is " + std::to_string(first) + " to " +
         std::to_string(last) + " (" + std::to_string(count) + " of 100)";
}

// Checks in a fixed order: A/B range, then condition, then path placement. Only a placement
// failure (252 or 261) stops the matching step, and Run ends the package loop when this returns
// false. A file admitted to only part of the runs is still offered, with a verdict saying so.
bool Explainer::PrintFile(size_t index, const engine::DlFile& file) {
  out_ << "\npackage " << index << "  \"" << U8(file.title) << "\" (" << U8(file.moduleType)
       << ")\n";
  // The pass line appears only for a nonzero scene; delayDownload 1 marks the delayed pass.
  if (context_.channel.scene != 0)
    out_ << "  pass         " << (file.delayDownload == 1 ? "delayed download" : "normal download")
         << " (scene " << context_.channel.scene << ")\n";
  bool anyAdmitted = false, allAdmitted = false;
  out_ << "  A/B          " << AbSummary(file.abTestRange, anyAdmitted, allAdmitted) << "\n";
  out_ << "  condition    ";
  const bool holds = PrintCondition(file.condition, "               ");
  std::string verdict;
  bool stops = false;
  if (!anyAdmitted) {
    verdict = "not offered: outside the A/B range";
  } else if (!holds) {
    verdict = "not offered: its condition does not hold";
  } else {
    // Placement can move the package to another drive when its own lacks room; its code decides
    // whether matching goes on.
    const engine::PackagePlacement placed = engine::PlacePackagePath(file.path, !file.IsRun());
    out_ << "  path         " << U8(file.path);
    if (placed.code == engine::kPathExpandFailed) {
      out_ << ": cannot be expanded, " << Code(codes::Context::kMatching, placed.code) << "\n";
      verdict =
          "the matching step stops here with 252: no built-in variable, or its value "
          "cannot be had; the detector fails and nothing is installed";
      stops = true;
    } else if (placed.code == engine::kNoDriveForPackage) {
      out_ << ": its drive lacks " << engine::kPackageDriveMinFreeMb
           << " MB and no other drive has them, " << Code(codes::Context::kMatching, placed.code)
           << "\n";
      verdict = "the matching step stops here with 261: no drive has room; nothing is installed";
      stops = true;
    } else {
      out_ << " -> " << U8(placed.path)
           << (placed.moved ? " (moved: its own drive lacks room)" : "") << "\n";
      verdict = allAdmitted ? "offered" : "offered to part of the runs (A/B)";
    }
  }
  // The download line is left out for "run" files and for files that are not offered or that stop
  // the matching step.
  if (!file.IsRun() && !stops && anyAdmitted && holds)
    out_ << "  download     " << U8(file.url) << " within " << file.downloadTime << " s, md5 "
         << U8(file.md5) << "\n";
  if (!file.param.empty()) out_ << "  param        " << U8(file.param) << "\n";
  out_ << "  verdict      " << verdict << "\n";
  return !stops;
}

// Follow-up programs are printed whatever the environment verdict. Each is judged first by its
// condition, then by whether its expanded path exists.
void Explainer::PrintRunItems() {
  const auto& items = manager_.runItems();
  if (items.empty()) return;
  out_ << "\nfollow-up programs\n";
  size_t index = 0;
  for (const auto& item : items) {
    out_ << "\nprogram " << ++index << "  " << U8(item->path) << "\n";
    out_ << "  condition    ";
    if (!PrintCondition(item->condition, "               ")) {
      out_ << "  verdict      not started: its condition does not hold\n";
      continue;
    }
    std::u16string path = item->path;
    // Expands the configured variables in a copy, leaving the item's own path as written.
    engine::ExpandConfigVariables(manager_.variables(), path);
    const bool exists = platform::FileExists(path);
    out_ << "  path         " << U8(path) << (exists ? "" : " (no such file)") << "\n";
    if (!item->param.empty()) out_ << "  param        " << U8(item->param) << "\n";
    out_ << "  verdict      " << (exists ? "started" : "not started: the file is missing") << "\n";
  }
}

// Sets source and scene before parsing, then loads the XML through the manager. A refusal, a
// company id other than the one asked for, or several trynos with none named all end the run here.
// A single tryno is chosen without the option. An unknown tryno id still prints the header and the
// notes and returns 0, because the explanation is that matching fails.
int Explainer::Run(const std::string& xml, std::ostream& err) {
  context_.source = options_.source;
  context_.channel.scene = options_.scene;
  // Reports stay home: this is an explanation, not a run.
  manager_.SetLeafChannel({options_.companyId.value_or(0), options_.trynoId.value_or(0), false});
  // The city goes in as a JSON object with a single cityid field; no city gives an empty string.
  engine::SetMachineCityInfo(options_.city
                                 ? u"{\"cityid\":\"" + cf::text::FromUtf8(*options_.city) + u"\"}"
                                 : std::u16string());
  if (!manager_.Parse(xml)) {
    err << "zentrel-config: the installer refuses this configuration, "
        << Code(codes::Context::kConfig, engine::kConfigInvalid) << ": " << WhyInvalid(xml) << "\n";
    return 1;
  }
  const engine::KCompanyNode& company = *manager_.company();
  if (options_.companyId && *options_.companyId != company.id) {
    err << "zentrel-config: the configuration is company " << company.id << ", not "
        << *options_.companyId << "\n";
    return 1;
  }
  int32_t trynoId = 0;
  if (options_.trynoId) {
    trynoId = *options_.trynoId;
  } else if (company.trynos.size() == 1) {
    trynoId = company.trynos.begin()->first;
  } else {
    err << "zentrel-config: the configuration has several tryno nodes; name one with --tryno:";
    // Lists the available ids for the user to choose from, in the container's order.
    for (const auto& [id, node] : company.trynos) err << " " << id;
    err << "\n";
    return 2;
  }
  const engine::KTrynoNode* tryno = company.FindTryno(trynoId);

  out_ << "configuration  " << options_.configPath << "\n";
  PrintMachine();
  out_ << "channel        company " << company.id << " (version " << company.version << "), tryno "
       << trynoId;
  if (tryno) out_ << " (version " << tryno->version << ") \"" << U8(tryno->softName) << "\"";
  out_ << ", scene " << options_.scene << ", source " << options_.source << "\n";
  tinyxml2::XMLDocument doc;
  // A separate tinyxml2 parse feeds the dropped-part notes, which need the raw elements.
  doc.Parse(xml.data(), xml.size());
  PrintDroppedParts(doc, trynoId);
  if (!tryno) {
    out_ << "verdict        no valid tryno " << trynoId << ": the matching step fails with "
         << Code(codes::Context::kMatching, engine::kDetectorNoTryno)
         << " and nothing is installed\n";
    return 0;
  }

  out_ << "\nenvironment check\n  condition    ";
  const bool envHolds = PrintCondition(tryno->condition, "               ");
  const engine::UninstallHistory history = engine::ReadUninstallHistory();
  out_ << "  Interval     " << tryno->interval << " days since the last uninstall: ";
  bool intervalOk = true;
  // A time of 0 means no uninstall is recorded, so the Interval test passes.
  if (history.time == 0) {
    out_ << "no uninstall recorded, passes\n";
  } else {
    // Whole days by integer division: an uninstall 3.5 days ago counts as 3. With Interval 4 the
    // check fails with 352; with Interval 3 it passes.
    const int64_t days = (engine::CheckLeafNow() - static_cast<int64_t>(history.time)) / 86400;
    intervalOk = days >= tryno->interval;
    out_ << "last uninstall " << days << " days ago, "
         << (intervalOk
                 ? std::string("passes")
                 : "fails with " + Code(codes::Context::kEnvironment, engine::kUninstalledRecently))
         << "\n";
  }
  // A failing condition or Interval skips every package, but the follow-up programs are still
  // printed below.
  if (!envHolds || !intervalOk) {
    out_ << "  verdict      the environment check fails: no package is downloaded or installed"
            " (the follow-up programs still run)\n";
  } else {
    out_ << "  verdict      passes\n";
    // Packages are numbered from 1 and printed until one stops the matching step; the ones after
    // it are never shown.
    for (size_t i = 0; i < tryno->files.size(); ++i)
      if (!PrintFile(i + 1, *tryno->files[i])) break;
  }
  PrintRunItems();
  return 0;
}

}  // namespace

// Returns 2 for an unreadable file, an unusable key file, an A/B value outside 1 to 100 or a
// machine that cannot be copied. Returns 1 when a signed document does not decode. Plain XML is
// used as is; anything else is decoded with the built-in configuration key unless keyPath names
// another.
int Explain(const ExplainOptions& options, std::ostream& out, std::ostream& err) {
  std::string body;
  if (!ReadFile(options.configPath, body)) {
    err << "zentrel-config: cannot read " << options.configPath << "\n";
    return 2;
  }
  std::string xml;
  if (LooksLikeXml(body)) {
    xml = std::move(body);
  } else {
    std::optional<PublicKey> other;
    engine::RsaPublicKey key = engine::ConfigPublicKey();
    if (!options.keyPath.empty()) {
      std::string error;
      other = LoadPublicKey(options.keyPath, error);
      if (!other) {
        err << "zentrel-config: " << error << "\n";
        return 2;
      }
      key = {other->modulus, other->exponent};
    }
    engine::ConfigDocument doc = engine::DecodeConfigDocument(body, key);
    if (doc.error != engine::ConfigDocumentError::kNone) {
      err << "zentrel-config: " << options.configPath
          << ": not a sound signed document; the installer refuses it, "
          << Code(codes::Context::kConfig, engine::kConfigUndecodable) << "\n";
      return 1;
    }
    xml = std::move(doc.text);
  }
  // Checked after decoding, so an undecodable document is reported before a bad A/B value.
  if (options.abValue && (*options.abValue < 1 || *options.abValue > 100)) {
    err << "zentrel-config: an A/B value is 1 to 100\n";
    return 2;
  }
  // machine is declared before explainer, so the scratch copy outlives the explanation and is
  // removed only when Explain returns.
  MachineCopy machine;
  std::string error;
  if (!machine.Make(options.machinePath, error)) {
    err << "zentrel-config: " << error << "\n";
    return 2;
  }
  Explainer explainer(options, out);
  return explainer.Run(xml, err);
}

}  // namespace configtool
