/*
 * Expands placeholders in configuration paths and parameters. KVariableParser keeps the XML
 * variable items, and Lookup reads each one's registry value for %#name%. ExpandBuiltinVariables
 * replaces one built-in kind with an environment, system, Windows, executable or product folder,
 * then fills "?" with random digits and tidies separators. A %VOREL% result is checked against the
 * product folder through NormalizePath. ExpandConfigVariables runs the %#name% pass before the
 * built-in pass, and the soft-id helpers read the run context and installconfig.ini.
 */
#include "engine/variables.h"

#include <tinyxml2.h>

#include <random>

#include "app/install_config.h"
#include "app/installed_products.h"
#include "app/run_context.h"
#include "base/text.h"
#include "engine/app_store.h"
#include "engine/config_text.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "platform/threads.h"

namespace engine {
namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;
using platform::RegView;

// Longest value taken from the environment (259 with the terminator).
constexpr size_t kMaxEnvironmentValue = 258;
// Upper bound for module paths and system or Windows folders used as values.
constexpr size_t kMaxPath = 260;
// Longest full path of a text with %VOREL%.
constexpr size_t kMaxFullPath = 520;
// The buffer a configuration variable's registry value is read into.
constexpr uint32_t kVariableValueBytes = 260;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Resumes after the inserted text so a replacement containing `what` is not replaced again. The
// empty-`what` guard prevents an endless loop.
void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  if (what.empty()) return;
  size_t at = 0;
  while ((at = text.find(what, at)) != std::u16string::npos) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
}

std::u16string Decimal(uint64_t n) { return cf::text::FromAscii(std::to_string(n)); }

// The text of a registry value as a variable's value; empty for other types.
std::u16string ValueText(const RegValue& value) {
  // A string value is cut at its first NUL, a multi-string gives its first string, and a number
  // gives decimal text (0x2A becomes "42").
  switch (value.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
      return value.text.substr(0, value.text.find(u'\0'));
    case RegType::MultiSz:
      return value.strings.empty() ? std::u16string() : value.strings.front();
    case RegType::Dword:
    case RegType::Qword:
      return Decimal(value.number);
    default:
      return {};
  }
}

// The folder of a module path: everything before its last element.
bool FolderOf(const std::u16string& path, std::u16string& folder) {
  // "C:\app\setup.exe" gives "C:\app". A path with no separator, or longer than 260, gives
  // nothing.
  const size_t slash = path.find_last_of(u"\\/");
  if (path.empty() || path.size() > kMaxPath || slash == std::u16string::npos) return false;
  folder = path.substr(0, slash);
  return true;
}

// Accepts at most 258 characters after expansion.
bool EnvironmentValue(std::u16string_view variable, std::u16string& value) {
  value = platform::ExpandEnvironment(variable);
  // An unset variable comes back as written: no folder to put in its place.
  return !value.empty() && value != variable && value.size() <= kMaxEnvironmentValue;
}

// The folder is used as is, with no check that it exists.
bool FolderValue(const std::u16string& folder, std::u16string& value) {
  if (folder.empty() || folder.size() > kMaxPath) return false;
  value = folder;
  return true;
}

// One generator for the process, seeded once: names made in the same
// millisecond must still differ.
char16_t RandomHexDigit() {
  // The lock serialises the shared generator across threads. mt19937 yields 32-bit values and 2^32
  // divides by 16, so % 16 picks each digit evenly.
  static platform::Mutex mutex;
  static std::mt19937 generator{std::random_device{}() ^ platform::TickCount()};
  std::lock_guard lock(mutex);
  return u"0123456789abcdef"[generator() % 16];
}

}  // namespace

std::u16string RandomHexText(size_t count) {
  std::u16string text(count, u'0');
  for (char16_t& c : text) c = RandomHexDigit();
  return text;
}

namespace {

void FillRandomDigits(std::u16string& text) {
  for (size_t at = text.find(u'?'); at < text.size() && text[at] == u'?'; ++at)
    text[at] = RandomHexDigit();
}

// Every "/" a "\", and runs of "\" made single but for the "\\" that opens a
// share name.
void TidySeparators(std::u16string& text) {
  for (auto& c : text)
    if (c == u'/') c = u'\\';
  // "//srv//a" becomes "\\srv\a": the two leading backslashes are kept and later doubles collapse.
  const size_t keep = text.starts_with(u"\\\\") ? 2 : 0;
  std::u16string out = text.substr(0, keep);
  for (size_t i = keep; i < text.size(); ++i)
    if (text[i] != u'\\' || out.empty() || out.back() != u'\\') out += text[i];
  text = std::move(out);
}

// The product's folder without its final "\", when the product is there.
bool VorelValue(std::u16string& value) {
  // The trailing "\" is dropped so "%VOREL%\x" joins with one separator.
  if (!app::IsVorelInstalled()) return false;
  app::GetVorelFolder(value);
  if (value.ends_with(u'\\')) value.pop_back();
  return !value.empty();
}

// `text`, made full, is the folder or lies below it.
bool InsideFolder(std::u16string_view text, std::u16string_view folder) {
  // Both sides are normalised so ".." cannot leave the folder unseen. The "\"-ended prefix stops
  // "C:\Vorel2" counting as inside "C:\Vorel".
  const std::u16string full = NormalizePath(text);
  const std::u16string root = NormalizePath(folder);
  if (full.empty() || root.empty() || full.size() > kMaxFullPath) return false;
  if (cf::text::EqualsIgnoreCase(full, root)) return true;
  const std::u16string prefix = root.ends_with(u'\\') ? root : root + u'\\';
  return cf::text::StartsWithIgnoreCase(full, prefix);
}

enum class Builtin { Environment, System, Windows, Module, Vorel };

struct BuiltinVariable {
  std::u16string_view name;
  Builtin kind;
};

// In the order they are looked for.
constexpr BuiltinVariable kBuiltins[] = {
    {u"%ALLUSERSPROFILE%", Builtin::Environment},
    {u"%APPDATA%", Builtin::Environment},
    {u"%TEMP%", Builtin::Environment},
    {u"%SYSTEM%", Builtin::System},
    {u"%WINDOWS%", Builtin::Windows},
    // The installer is one executable: its code lives in the process's own
    // module, so the three folders are the same.
    {u"%CUR_MODULE%", Builtin::Module},
    {u"%CUR_EXE_MODULE%", Builtin::Module},
    {u"%CUR_DIR%", Builtin::Module},
    {u"%VOREL%", Builtin::Vorel},
};

}  // namespace

// "C:" alone or "C:a" has no full form without a current folder, so it gives empty.
std::u16string NormalizePath(std::u16string_view path) {
  std::u16string root;
  size_t at = 0;
  if (path.size() >= 2 && path[1] == u':' && IsAsciiLetter(path[0])) {
    if (path.size() == 2 || !IsSeparator(path[2])) return {};  // relative to a drive's folder
    root = std::u16string(path.substr(0, 2)) + u'\\';
    at = 3;
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share\: both names required.
    root = u"\\\\";
    at = 2;
    // Takes server then share. "\\srv" has an empty share and gives empty.
    for (int part = 0; part < 2; ++part) {
      size_t end = at;
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      if (end == at) return {};
      root.append(path.substr(at, end - at));
      root += u'\\';
      at = end < path.size() ? end + 1 : end;
    }
  } else {
    return {};
  }
  std::vector<std::u16string_view> parts;
  // `at` may equal size so a last element without a final separator is taken. "C:\a\.\b\..\c\"
  // gives "C:\a\c", and ".." at the root is dropped.
  while (at <= path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::u16string_view part = path.substr(at, end - at);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::u16string full = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) full += u'\\';
    full.append(parts[i]);
  }
  return full;
}

// Incomplete or non-regfile items, and unknown root keys, are skipped silently. The mode is stored
// as written, so Lookup's exact "regfile" test fails for "RegFile", and that item yields an empty
// value.
bool KVariableParser::Load(const tinyxml2::XMLElement* variable) {
  if (!variable) return false;
  items_.clear();
  for (auto* e = variable->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
    std::optional<std::u16string> mode = ConfigAttribute(*e, "mode");
    std::optional<std::u16string> name = ConfigAttribute(*e, "name");
    std::optional<std::u16string> mainkey = ConfigAttribute(*e, "mainkey");
    std::optional<std::u16string> subkey = ConfigAttribute(*e, "subkey");
    std::optional<std::u16string> keyname = ConfigAttribute(*e, "keyname");
    if (!mode || !name || !mainkey || !subkey || !keyname) continue;
    VariableItem item;
    item.mode = std::move(*mode);
    if (!cf::text::EqualsIgnoreCase(item.mode, u"regfile")) continue;
    if (!ParseRootKeyName(*mainkey, item.rootKey)) continue;
    item.name = std::move(*name);
    item.subKey = std::move(*subkey);
    item.valueName = std::move(*keyname);
    item.wow64 = ConfigNumber(*e, "wow64", 1);
    items_.push_back(std::move(item));
  }
  return true;
}

bool KVariableParser::Lookup(std::u16string_view name, std::u16string& value) const {
  value.clear();
  const VariableItem* item = nullptr;
  // The first item with that exact name wins, so later duplicates are never read.
  for (const auto& i : items_)
    if (i.name == name) {
      item = &i;
      break;
    }
  if (!item) return false;
  if (item->mode != u"regfile") return true;

  RegKey key;
  int error = -1;
  // The 64-bit view is tried only when wow64 is 0 on 64-bit Windows. Otherwise, or when that open
  // fails, the 32-bit view is used.
  if (platform::Is64BitWindows() && item->wow64 == 0)
    error = key.Open(item->rootKey, item->subKey, RegView::Key64, platform::kKeyRead);
  if (error != 0) error = key.Open(item->rootKey, item->subKey, RegView::Key32, platform::kKeyRead);
  // An item that exists is still true, with an empty value, when the key cannot be opened.
  if (error != 0) return true;
  // Read into a buffer of 260 bytes: a longer value cannot be read.
  RegValue raw;
  if (key.QueryValueWithin(item->valueName, kVariableValueBytes, raw) != 0) return true;
  value = ValueText(raw);
  // One quote is stripped at each end, then one trailing "\": "\"C:\p\\"" gives "C:\p".
  if (value.starts_with(u'"')) value.erase(0, 1);
  if (value.ends_with(u'"')) value.pop_back();
  if (value.ends_with(u'\\')) value.pop_back();
  return true;
}

bool ExpandBuiltinVariables(std::u16string& text) {
  if (text.empty()) return false;
  const BuiltinVariable* found = nullptr;
  // The table order decides, not the position in the text. "%TEMP%\%APPDATA%" has %APPDATA%
  // expanded, and %TEMP% waits for another call.
  for (const auto& b : kBuiltins)
    if (text.find(b.name) != std::u16string::npos) {
      found = &b;
      break;
    }
  if (!found) return false;

  std::u16string value;
  bool ok = false;
  switch (found->kind) {
    case Builtin::Environment:
      ok = EnvironmentValue(found->name, value);
      break;
    case Builtin::System:
      ok = FolderValue(platform::SystemFolder(), value);
      break;
    case Builtin::Windows:
      ok = FolderValue(platform::WindowsFolder(), value);
      break;
    case Builtin::Module:
      ok = FolderOf(platform::ExecutablePath(), value);
      break;
    case Builtin::Vorel:
      ok = VorelValue(value);
      break;
  }
  if (!ok) return false;
  ReplaceAll(text, found->name, value);
  // The check follows replacement, so "%VOREL%\..\x" fails with the replaced text left in place.
  if (found->kind == Builtin::Vorel && !InsideFolder(text, value)) return false;

  FillRandomDigits(text);
  TidySeparators(text);
  return true;
}

void ExpandConfigVariables(const KVariableParser& variables, std::u16string& text) {
  if (text.empty()) return;
  std::u16string out;
  size_t done = 0;  // text before this is in `out`
  size_t open = text.find(u"%#");
  while (open != std::u16string::npos) {
    const size_t close = text.find(u'%', open + 2);
    // Without a closing "%", the rest, from that "%#" on, is kept as written.
    if (close == std::u16string::npos) break;
    std::u16string value;
    // An unknown name leaves `done` alone, so its "%#name%" is copied verbatim later. With a as
    // "C:\p", "%#a%\%#b%" gives "C:\p\%#b%".
    if (variables.Lookup(std::u16string_view(text).substr(open + 2, close - open - 2), value)) {
      out.append(text, done, open - done);
      out += value;
      done = close + 1;
    }
    open = text.find(u"%#", close + 1);
  }
  out.append(text, done);
  text = std::move(out);
  ExpandBuiltinVariables(text);
}

bool SoftwareManagerDetailStep(std::u16string& param) { return RewriteStoreSwitch(param, true); }

bool ExpandSoftId(std::u16string& param) {
  static constexpr std::u16string_view kSoftId = u"%SOFTID%";
  if (param.find(kSoftId) == std::u16string::npos) return true;
  // The run context's soft id takes precedence, and installconfig.ini is consulted only when it is
  // empty.
  std::u16string soft_id = app::TheRunContext().softId;
  if (soft_id.empty()) soft_id = app::TheInstallConfig().GetString(u"install", u"softid");
  if (soft_id.empty()) return false;
  ReplaceAll(param, kSoftId, soft_id);
  return SoftwareManagerDetailStep(param);
}

bool GetSoftwareManagerCommand(std::u16string& path, std::u16string& param) {
  const app::InstallConfig& config = app::TheInstallConfig();
  path = config.GetString(u"instbysoftmgr", u"path");
  param = config.GetString(u"instbysoftmgr", u"param");
  // The path must contain a built-in variable, because a plain path makes ExpandBuiltinVariables
  // false. It must also name an existing file after expansion.
  if (path.empty() || !ExpandBuiltinVariables(path) || !platform::FileExists(path)) return false;
  return ExpandSoftId(param);
}

}  // namespace engine
