// Hardware of the simulated machine, from the "hardware" member of its
// description (tests/machines/README.md): the CPUID answer, disks and the
// queries they answer, WMI objects by class (queried with a small WQL
// reader that honours the WHERE clauses the installer uses), the permanent
// addresses of network adapters and the native machine.
#include <cctype>
#include <fstream>
#include <optional>

#include "base/text.h"
#include "platform/hardware.h"
#include "platform/sim/hardware_description.h"
#include "platform/sim/machine.h"

namespace platform {
namespace sim {

Json::Value HardwareDescription() {
  const std::string& text = CurrentMachine().spec().hardware_json;
  Json::Value root(Json::objectValue);
  if (text.empty()) return root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value parsed;
  if (reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) && parsed.isObject())
    root = parsed;
  return root;
}

Json::Value DescriptionMember(const char* name) {
  std::ifstream in(CurrentMachine().folder() + "/machine.json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
    return Json::Value();
  return root[name];
}

}  // namespace sim

namespace {

using cf::text::EqualsIgnoreCase;
using cf::text::FromUtf8;
using cf::text::ToUtf8;

uint32_t Hex32(const Json::Value& v) {
  if (v.isIntegral()) return v.asUInt();
  return static_cast<uint32_t>(std::stoul(v.asString(), nullptr, 16));
}

// The description's member of an object, found without regard to case.
const Json::Value* MemberIgnoreCase(const Json::Value& object, std::string_view name) {
  if (!object.isObject()) return nullptr;
  for (const auto& n : object.getMemberNames())
    if (EqualsIgnoreCase(FromUtf8(n), FromUtf8(name))) return &object[n];
  return nullptr;
}

// IDENTIFY data as a drive sends it: texts in words, the first character of
// each pair in the high byte, padded with blanks.
void PutIdentifyText(std::vector<uint8_t>& data, int first_word, int last_word,
                     const std::string& text) {
  for (int w = first_word; w <= last_word; ++w) {
    const size_t i = static_cast<size_t>(w - first_word) * 2;
    const char hi = i < text.size() ? text[i] : ' ';
    const char lo = i + 1 < text.size() ? text[i + 1] : ' ';
    data[static_cast<size_t>(w) * 2] = static_cast<uint8_t>(lo);
    data[static_cast<size_t>(w) * 2 + 1] = static_cast<uint8_t>(hi);
  }
}

// --- A small WQL reader: SELECT list FROM class [WHERE condition], with
// AND, OR, NOT, parentheses, IS [NOT] NULL, LIKE (% and _), = and <>.

struct Token {
  enum Kind { Word, String, Symbol, End } kind = End;
  std::string text;
};

std::optional<std::vector<Token>> Tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      out.push_back({Token::Word, s.substr(i, j - i)});
      i = j;
    } else if (c == '\'' || c == '"') {
      const size_t j = s.find(c, i + 1);
      if (j == std::string::npos) return std::nullopt;
      out.push_back({Token::String, s.substr(i + 1, j - i - 1)});
      i = j + 1;
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '>') {
      out.push_back({Token::Symbol, "<>"});
      i += 2;
    } else if (c == '!' && i + 1 < s.size() && s[i + 1] == '=') {
      out.push_back({Token::Symbol, "<>"});
      i += 2;
    } else if (std::string_view("(),*=").find(c) != std::string_view::npos) {
      out.push_back({Token::Symbol, std::string(1, c)});
      ++i;
    } else {
      return std::nullopt;
    }
  }
  out.push_back({Token::End, ""});
  return out;
}

bool Like(std::u16string_view text, std::u16string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == u'%') {
    for (size_t k = 0; k <= text.size(); ++k)
      if (Like(text.substr(k), pattern.substr(1))) return true;
    return false;
  }
  if (text.empty()) return false;
  if (pattern[0] != u'_' && cf::text::ToLower(pattern[0]) != cf::text::ToLower(text[0]))
    return false;
  return Like(text.substr(1), pattern.substr(1));
}

// Condition tree, evaluated against one object.
struct Condition {
  enum Op { Or, And, Not, IsNull, IsNotNull, LikeOp, Equal, NotEqual } op = IsNull;
  std::string property;
  std::u16string operand;
  std::vector<Condition> children;

  bool Eval(const Json::Value& object) const {
    switch (op) {
      case Or:
        for (const auto& c : children)
          if (c.Eval(object)) return true;
        return false;
      case And:
        for (const auto& c : children)
          if (!c.Eval(object)) return false;
        return true;
      case Not:
        return !children[0].Eval(object);
      default:
        break;
    }
    const Json::Value* v = MemberIgnoreCase(object, property);
    const bool null = v == nullptr || v->isNull();
    if (op == IsNull) return null;
    if (op == IsNotNull) return !null;
    if (null) return false;  // comparisons with NULL are never true
    const std::u16string text = FromUtf8(v->isString() ? v->asString() : v->toStyledString());
    if (op == LikeOp) return Like(text, operand);
    const bool equal = EqualsIgnoreCase(text, operand);
    return op == Equal ? equal : !equal;
  }
};

class WqlParser {
 public:
  explicit WqlParser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  bool Parse(std::vector<std::string>& select, std::string& cls, std::optional<Condition>& where) {
    if (!Keyword("select")) return false;
    if (Symbol("*")) {
      select.clear();
    } else {
      do {
        if (t_[i_].kind != Token::Word) return false;
        select.push_back(t_[i_++].text);
      } while (Symbol(","));
    }
    if (!Keyword("from") || t_[i_].kind != Token::Word) return false;
    cls = t_[i_++].text;
    if (Keyword("where")) {
      Condition c;
      if (!Or(c)) return false;
      where = std::move(c);
    }
    return t_[i_].kind == Token::End;
  }

 private:
  bool Keyword(const char* word) {
    if (t_[i_].kind == Token::Word && EqualsIgnoreCase(FromUtf8(t_[i_].text), FromUtf8(word))) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Symbol(const char* s) {
    if (t_[i_].kind == Token::Symbol && t_[i_].text == s) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Or(Condition& out) {
    Condition first;
    if (!And(first)) return false;
    out = Condition{Condition::Or, "", u"", {std::move(first)}};
    while (Keyword("or")) {
      Condition next;
      if (!And(next)) return false;
      out.children.push_back(std::move(next));
    }
    return true;
  }
  bool And(Condition& out) {
    Condition first;
    if (!Factor(first)) return false;
    out = Condition{Condition::And, "", u"", {std::move(first)}};
    while (Keyword("and")) {
      Condition next;
      if (!Factor(next)) return false;
      out.children.push_back(std::move(next));
    }
    return true;
  }
  bool Factor(Condition& out) {
    if (Keyword("not")) {
      Condition inner;
      if (!Factor(inner)) return false;
      out = Condition{Condition::Not, "", u"", {std::move(inner)}};
      return true;
    }
    if (Symbol("(")) return Or(out) && Symbol(")");
    if (t_[i_].kind != Token::Word) return false;
    out.property = t_[i_++].text;
    if (Keyword("is")) {
      out.op = Keyword("not") ? Condition::IsNotNull : Condition::IsNull;
      return Keyword("null");
    }
    if (Keyword("like"))
      out.op = Condition::LikeOp;
    else if (Symbol("="))
      out.op = Condition::Equal;
    else if (Symbol("<>"))
      out.op = Condition::NotEqual;
    else
      return false;
    if (t_[i_].kind != Token::String) return false;
    out.operand = FromUtf8(t_[i_++].text);
    return true;
  }

  std::vector<Token> t_;
  size_t i_ = 0;
};

}  // namespace

bool Cpuid(uint32_t leaf, CpuidRegisters& out) {
  // "cpuid": {"eax": "000906EA", "edx": "BFEBFBFF"} is the answer to leaf 1;
  // without it the processor does not answer. A hypervisor with a vendor text
  // ("hypervisor": {"vendor": "VMwareVMware"}) sets bit 31 of ECX in leaf 1
  // and answers leaf 0x40000000 with the text in EBX, ECX and EDX.
  const Json::Value hw = sim::HardwareDescription();
  const std::string vendor = hw["hypervisor"].get("vendor", "").asString();
  out = {};
  if (leaf == 0x40000000 && !vendor.empty()) {
    char text[12] = {};
    for (size_t i = 0; i < 12 && i < vendor.size(); ++i) text[i] = vendor[i];
    uint32_t* regs[] = {&out.ebx, &out.ecx, &out.edx};
    for (int r = 0; r < 3; ++r)
      for (int b = 0; b < 4; ++b)
        *regs[r] |= static_cast<uint32_t>(static_cast<uint8_t>(text[r * 4 + b])) << (8 * b);
    out.eax = 0x40000010;
    return true;
  }
  if (leaf != 1 || (!hw["cpuid"].isObject() && vendor.empty())) return false;
  out.eax = Hex32(hw["cpuid"].get("eax", 0));
  out.ebx = Hex32(hw["cpuid"].get("ebx", 0));
  out.ecx = Hex32(hw["cpuid"].get("ecx", 0));
  out.edx = Hex32(hw["cpuid"].get("edx", 0));
  if (!vendor.empty()) out.ecx |= 0x80000000u;
  return true;
}

std::vector<std::vector<uint8_t>> AdapterAddresses() {
  // "adapters": [{"mac": "525400AABBCC"}]; without the member the adapters
  // are those of Win32_NetworkAdapter with a MACAddress ("52:54:00:AA:BB:CC").
  const Json::Value hw = sim::HardwareDescription();
  std::vector<std::string> texts;
  if (hw.isMember("adapters")) {
    for (const auto& a : hw["adapters"]) texts.push_back(a.get("mac", "").asString());
  } else if (const Json::Value* list = MemberIgnoreCase(hw["wmi"], "Win32_NetworkAdapter")) {
    for (const auto& object : *list)
      if (const Json::Value* mac = MemberIgnoreCase(object, "MACAddress"); mac && mac->isString())
        texts.push_back(mac->asString());
  }
  std::vector<std::vector<uint8_t>> out;
  for (const auto& text : texts) {
    std::string hex;
    for (char c : text)
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    out.push_back(std::move(bytes));
  }
  return out;
}

std::vector<DiskAnswer> QueryDisks(DiskQuery query) {
  static const char* const kNames[] = {"smart", "scsi", "storage", "smart_shared"};
  const char* name = kNames[static_cast<int>(query)];
  std::vector<DiskAnswer> out;
  const Json::Value hw = sim::HardwareDescription();
  // The drive queries reach drives 0 to 15; the miniport query sixteen
  // controllers of two drives each.
  const int reach = query == DiskQuery::ScsiMiniport ? 32 : 16;
  int index = 0;
  for (const auto& disk : hw["disks"]) {
    if (index++ == reach) break;
    bool answers = !disk.isMember("queries");
    for (const auto& q : disk["queries"]) answers = answers || q.asString() == name;
    if (!answers) continue;
    const std::string serial = disk.get("serial", "").asString();
    const std::string model = disk.get("model", "").asString();
    DiskAnswer a;
    if (query == DiskQuery::StorageProperty) {
      a.product = model;
      a.serial = disk.get("storage_serial", serial).asString();
    } else {
      a.identify.assign(512, 0);
      PutIdentifyText(a.identify, 10, 19, serial);
      PutIdentifyText(a.identify, 27, 46, model);
    }
    out.push_back(std::move(a));
  }
  return out;
}

int WmiSelect(std::u16string_view wql, std::u16string_view property, int max_count,
              const std::function<bool(std::u16string&)>& keep, std::vector<std::u16string>& out) {
  const Json::Value hw = sim::HardwareDescription();
  // "wmi_failure" makes a step fail: "com", "connect", "security" or "query".
  const std::string failure = hw.get("wmi_failure", "").asString();
  if (failure == "com") return kWmiComUnavailable;
  if (failure == "connect") return kWmiConnectFailed;
  if (failure == "security") return kWmiSecurityFailed;
  if (failure == "query") return kWmiQueryFailed;

  auto tokens = Tokenize(ToUtf8(wql));
  if (!tokens) return kWmiQueryFailed;
  std::vector<std::string> select;
  std::string cls;
  std::optional<Condition> where;
  if (!WqlParser(std::move(*tokens)).Parse(select, cls, where)) return kWmiQueryFailed;
  const Json::Value* objects = MemberIgnoreCase(hw["wmi"], cls);
  if (objects == nullptr) return 0;  // a class with no instances on this machine

  const std::string wanted = ToUtf8(property);
  bool selected = select.empty();
  for (const auto& s : select) selected = selected || EqualsIgnoreCase(FromUtf8(s), property);
  int kept = 0;
  for (const auto& object : *objects) {
    if (kept >= max_count) break;
    if (where && !where->Eval(object)) continue;
    const Json::Value* v = selected ? MemberIgnoreCase(object, wanted) : nullptr;
    if (v == nullptr || !v->isString()) continue;
    std::u16string text = FromUtf8(v->asString());
    if (!keep(text)) continue;
    out.push_back(std::move(text));
    ++kept;
  }
  return kept;
}

std::vector<uint8_t> PermanentAddress(std::u16string_view device_path) {
  // "permanent_addresses": {"<PNPDeviceID>": "3C7C3F1A2B4C"}; the device is
  // found by its interface path, as the driver would be.
  const std::u16string prefix = u"\\\\.\\";
  const std::u16string suffix = u"#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
  if (!device_path.starts_with(prefix) || device_path.size() < prefix.size() + suffix.size() ||
      !EqualsIgnoreCase(device_path.substr(device_path.size() - suffix.size()), suffix))
    return {};
  const std::u16string_view id =
      device_path.substr(prefix.size(), device_path.size() - prefix.size() - suffix.size());
  const Json::Value hw = sim::HardwareDescription();
  const Json::Value& table = hw["permanent_addresses"];
  if (!table.isObject()) return {};
  for (const auto& pnp : table.getMemberNames()) {
    std::u16string interface_name = FromUtf8(pnp);
    for (auto& c : interface_name)
      if (c == u'\\') c = u'#';
    if (!EqualsIgnoreCase(interface_name, id)) continue;
    std::vector<uint8_t> bytes;
    const std::string hex = table[pnp].asString();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
  }
  return {};
}

bool NativeMachine(uint16_t& native_machine) {
  // "native_machine": a number, or false when IsWow64Process2 is missing.
  // Without it, Windows 10 from build 10586 on answers with its architecture.
  const Json::Value hw = sim::HardwareDescription();
  if (hw.isMember("native_machine")) {
    if (!hw["native_machine"].isIntegral()) return false;
    native_machine = static_cast<uint16_t>(hw["native_machine"].asUInt());
    return true;
  }
  const auto& spec = sim::CurrentMachine().spec();
  if (spec.true_version.major < 10 || spec.true_version.build < 10586) return false;
  switch (spec.architecture) {
    case Architecture::X86:
      native_machine = kMachineI386;
      return true;
    case Architecture::Amd64:
      native_machine = kMachineAmd64;
      return true;
    case Architecture::Arm64:
      native_machine = kMachineArm64;
      return true;
    case Architecture::Ia64:
      native_machine = kMachineIa64;
      return true;
    default:
      return false;
  }
}

}  // namespace platform
