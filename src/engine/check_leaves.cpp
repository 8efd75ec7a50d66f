// The leaf kinds that read a fact of the machine and report nothing: reg,
// service, kernelobject, driver, regfile, varexfile, fullpathfile, osversion.
#include "engine/check_leaves.h"

#include <tinyxml2.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "engine/check_leaves_detail.h"
#include "engine/config_text.h"
#include "engine/os_version.h"
#include "platform/device.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/kernel_objects.h"
#include "platform/registry.h"
#include "platform/system_info.h"

namespace engine {
namespace leaves {

// Shared with the reporting leaves through the leaves namespace: std::to_string's ASCII digits
// turned into UTF-16, so -5 gives "-5".
std::u16string Decimal(int64_t n) { return cf::text::FromAscii(std::to_string(n)); }

}  // namespace leaves

namespace {

using leaves::Decimal;
using platform::RegKey;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;
using platform::RegView;

// Longest path a file leaf tests, without its terminator (MAX_PATH - 1).
constexpr size_t kMaxPathChars = 259;
// The buffers the registry leaves read their value into: a reg leaf's 260
// bytes, a regfile leaf's 520 (a path of MAX_PATH characters).
constexpr uint32_t kRegLeafBytes = 260;
constexpr uint32_t kRegFileLeafBytes = 520;

// The registry views a reg or regfile leaf tries, in order. The installer
// is a 32-bit program: on 64-bit Windows it runs under WOW64, where its own
// view is the 32-bit one.
std::vector<RegView> ViewsFor(int32_t wow64) {
  // On 32-bit Windows there is only the default view. A wow64 of 0 tries the 64-bit view first and
  // then the 32-bit one; any other value tries only the 32-bit view.
  if (!platform::Is64BitWindows()) return {RegView::Default};
  if (wow64 == 0) return {RegView::Key64, RegView::Key32};
  return {RegView::Key32};
}

std::u16string_view ViewName(RegView view) {
  switch (view) {
    case RegView::Key64:
      return u"64-bit view";
    case RegView::Key32:
      return u"32-bit view";
    default:
      return u"registry";
  }
}

// Tries `check` in each view of ViewsFor(wow64) until one holds; `findings`
// gets each view's finding.
template <typename Check>
bool InViews(int32_t wow64, std::u16string& findings, Check check) {
  // Each view's finding is appended, separated by "; ", and the loop stops at the first view that
  // holds. For example, "64-bit view: no key; 32-bit view: text present" records that the 32-bit
  // view succeeded after the 64-bit one failed.
  for (RegView view : ViewsFor(wow64)) {
    std::u16string finding;
    const bool holds = check(view, finding);
    if (!findings.empty()) findings += u"; ";
    findings += std::u16string(ViewName(view)) + u": " + finding;
    if (holds) return true;
  }
  return false;
}

// The value `name` of `subKey` in one view, read into a buffer of `maxBytes`
// bytes; false with "no key", "no value" or "value longer than N bytes" as
// the finding.
bool ReadViewValue(RegRoot root, const std::u16string& subKey, const std::u16string& name,
                   RegView view, uint32_t maxBytes, RegValue& value, std::u16string& finding) {
  // kErrorMoreData is told apart from other errors, so a value too big for the buffer is reported
  // as such and not as missing.
  RegKey key;
  if (key.Open(root, subKey, view, platform::kKeyRead) != 0) {
    finding = u"no key";
    return false;
  }
  const int error = key.QueryValueWithin(name, maxBytes, value);
  if (error == platform::kErrorMoreData) {
    finding = u"value longer than " + Decimal(maxBytes) + u" bytes";
    return false;
  }
  if (error != 0) {
    finding = u"no value";
    return false;
  }
  return true;
}

// The text of a string value, up to its first NUL.
std::u16string StringText(const RegValue& value) {
  // Without a NUL, find returns npos and substr keeps the whole text.
  return value.text.substr(0, value.text.find(u'\0'));
}

// A value read as text whatever its type, as a wide-character read of its
// bytes would give it: up to the first NUL.
std::u16string AnyValueText(const RegValue& value) {
  // Strings give their text and a multi-string gives its first entry. Any other type is read as
  // little-endian UTF-16 from its bytes; a number without raw bytes is first laid out as 4 or 8
  // little-endian bytes. For example, a DWORD 0x00410042 gives the bytes 42 00 41 00 and the text
  // "BA". A trailing odd byte is ignored.
  switch (value.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
      return StringText(value);
    case RegType::MultiSz:
      return value.strings.empty() ? std::u16string() : value.strings.front();
    default:
      break;
  }
  std::vector<uint8_t> bytes = value.data;
  if (bytes.empty() && (value.type == RegType::Dword || value.type == RegType::Qword)) {
    const int n = value.type == RegType::Dword ? 4 : 8;
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(value.number >> (8 * i)));
  }
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

bool PathExists(std::u16string_view path) {
  return platform::GetAttributes(path) != platform::kInvalidAttributes;
}

void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  size_t at = 0;
  // Searching again from just after the inserted text keeps a replacement that contains `what`
  // from being replaced again.
  while ((at = text.find(what, at)) != std::u16string::npos) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
}

// ---- reg ---------------------------------------------------------------------

class KRegLeaf : public ICheckLeaf {
 public:
  KRegLeaf(int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(CheckLeafKind::Reg, id),
        mainkey_(ConfigText(e, "mainkey")),
        subkey_(ConfigText(e, "subkey")),
        keyname_(ConfigText(e, "keyname")),
        wow64_(ConfigNumber(e, "wow64")),
        keytype_(ConfigNumber(e, "keytype")) {}

  // All three names and a known root are required before any view is read. The leaf's answer is
  // whatever Remember is given, together with the joined findings.
  bool Check() override {
    RegRoot root;
    if (mainkey_.empty() || subkey_.empty() || keyname_.empty() ||
        !ParseRootKeyName(mainkey_, root))
      return Remember(false, u"no registry root, key or value name");
    std::u16string findings;
    const bool holds = InViews(wow64_, findings, [&](RegView view, std::u16string& finding) {
      return CheckView(root, view, finding);
    });
    return Remember(holds, std::move(findings));
  }

  std::u16string Describe() const override {
    return u"registry value " + mainkey_ + u"\\" + subkey_ + u" : " + keyname_ + u" of type " +
           Decimal(keytype_) + u", set (wow64 " + Decimal(wow64_) + u")";
  }

 private:
  // keytype_ is compared with the numeric value of the type read. The value then holds only if it
  // is non-empty text for string types or non-zero for a DWORD; any other type holds once it is
  // present.
  bool CheckView(RegRoot root, RegView view, std::u16string& finding) const {
    RegValue value;
    if (!ReadViewValue(root, subkey_, keyname_, view, kRegLeafBytes, value, finding)) return false;
    const uint32_t type = static_cast<uint32_t>(value.type);
    if (type != static_cast<uint32_t>(keytype_)) {
      finding = u"value of type " + Decimal(type) + u", not " + Decimal(keytype_);
      return false;
    }
    switch (value.type) {
      case RegType::Sz:
      case RegType::ExpandSz:
        finding = StringText(value).empty() ? u"empty text" : u"text present";
        return !StringText(value).empty();
      case RegType::Dword:
        finding = u"number " + Decimal(static_cast<uint32_t>(value.number));
        return value.number != 0;
      default:
        finding = u"value present";
        return true;
    }
  }

  std::u16string mainkey_, subkey_, keyname_;
  int32_t wow64_;
  int32_t keytype_;
};

// ---- service -----------------------------------------------------------------

class KServiceLeaf : public ICheckLeaf {
 public:
  KServiceLeaf(int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(CheckLeafKind::Service, id), name_(ConfigText(e, "name")) {}

  bool Check() override {
    // Without a name the key would be the list of all services.
    if (name_.empty()) return Remember(false, u"no service name");
    RegKey key;
    const int error =
        key.Open(RegRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\services\\" + name_,
                 RegView::Default, platform::kKeyRead);
    return Remember(error == 0, error == 0 ? u"service key opens" : u"no service key");
  }

  std::u16string Describe() const override { return u"service " + name_ + u" registered"; }

 private:
  std::u16string name_;
};

// ---- kernelobject --------------------------------------------------------------

class KKernalObjectLeaf : public ICheckLeaf {
 public:
  KKernalObjectLeaf(int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(CheckLeafKind::KernelObject, id),
        type_(ConfigText(e, "type")),
        name_(ConfigText(e, "name")) {}

  // Without a session id nothing is probed.
  bool Check() override {
    uint32_t session = 0;
    if (!platform::CurrentSessionId(session)) return Remember(false, u"no session id");
    // The leaf keeps the name with the session filled in.
    ReplaceAll(name_, u"$SessionID", Decimal(session));
    // A mutex counts as present when it is only denied, but an event or semaphore must actually
    // open. An unknown type never holds.
    if (type_ == u"mutex") {
      // A mutex that exists but refuses full access still exists.
      const platform::ObjectOpen r =
          platform::ProbeNamedObject(platform::NamedObjectType::Mutex, name_);
      return Remember(r != platform::ObjectOpen::Absent, Outcome(r));
    }
    if (type_ == u"event") {
      const platform::ObjectOpen r =
          platform::ProbeNamedObject(platform::NamedObjectType::Event, name_);
      return Remember(r == platform::ObjectOpen::Opened, Outcome(r));
    }
    if (type_ == u"semaphore") {
      const platform::ObjectOpen r =
          platform::ProbeNamedObject(platform::NamedObjectType::Semaphore, name_);
      return Remember(r == platform::ObjectOpen::Opened, Outcome(r));
    }
    if (type_ == u"namedpipe") {
      static constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";
      // The pipe prefix is added unless it already appears anywhere in the name.
      const std::u16string path = name_.find(kPipePrefix) != std::u16string::npos
                                      ? name_
                                      : std::u16string(kPipePrefix) + name_;
      const platform::ObjectOpen r = platform::ProbeNamedPipe(path);
      return Remember(r == platform::ObjectOpen::Opened, path + u": " + Outcome(r));
    }
    return Remember(false, u"unknown object type");
  }

  std::u16string Describe() const override { return type_ + u" " + name_ + u" exists"; }

 private:
  static std::u16string Outcome(platform::ObjectOpen r) {
    switch (r) {
      case platform::ObjectOpen::Opened:
        return u"opened";
      case platform::ObjectOpen::Denied:
        return u"exists, access denied";
      case platform::ObjectOpen::Absent:
        return u"absent";
      default:
        return u"open failed";
    }
  }

  std::u16string type_;
  std::u16string name_;
};

// ---- driver --------------------------------------------------------------------

class KDriverLeaf : public ICheckLeaf {
 public:
  KDriverLeaf(int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(CheckLeafKind::Driver, id), name_(ConfigText(e, "name")) {}

  bool Check() override {
    // A device that refuses access still proves the driver is loaded; only other outcomes fail.
    switch (platform::OpenDeviceForReading(u"\\\\.\\Global\\" + name_)) {
      case platform::DeviceOpen::Opened:
        return Remember(true, u"device opened");
      case platform::DeviceOpen::Denied:
        return Remember(true, u"device exists, access denied");
      default:
        return Remember(false, u"no device");
    }
  }

  std::u16string Describe() const override {
    return u"device \\\\.\\Global\\" + name_ + u" exists";
  }

 private:
  std::u16string name_;
};

// ---- regfile -------------------------------------------------------------------

class KRegFileLeaf : public ICheckLeaf {
 public:
  KRegFileLeaf(int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(CheckLeafKind::RegFile, id),
        mainkey_(ConfigText(e, "mainkey")),
        subkey_(ConfigText(e, "subkey")),
        keyname_(ConfigText(e, "keyname")),
        name_(ConfigText(e, "name")),
        wow64_(ConfigNumber(e, "wow64")) {}

  // All four names and a known root are required. The registry value is taken as a folder and the
  // file is looked for in it, view by view.
  bool Check() override {
    RegRoot root;
    if (mainkey_.empty() || subkey_.empty() || keyname_.empty() || name_.empty() ||
        !ParseRootKeyName(mainkey_, root))
      return Remember(false, u"no registry root, key, value name or file name");
    std::u16string findings;
    const bool holds = InViews(wow64_, findings, [&](RegView view, std::u16string& finding) {
      return CheckView(root, view, finding);
    });
    return Remember(holds, std::move(findings));
  }

  std::u16string Describe() const override {
    return u"file " + name_ + u" in the folder of registry value " + mainkey_ + u"\\" + subkey_ +
           u" : " + keyname_ + u" (wow64 " + Decimal(wow64_) + u")";
  }

 private:
  bool CheckView(RegRoot root, RegView view, std::u16string& finding) const {
    RegValue value;
    if (!ReadViewValue(root, subkey_, keyname_, view, kRegFileLeafBytes, value, finding))
      return false;
    // AnyValueText lets a value of any type serve as the folder. One quote is stripped from each
    // end and a backslash is ensured, so "\"C:\\App\"" with name "a.dll" becomes C:\App\a.dll.
    std::u16string folder = AnyValueText(value);
    if (folder.starts_with(u'"')) folder.erase(0, 1);
    if (folder.ends_with(u'"')) folder.pop_back();
    if (!folder.ends_with(u'\\')) folder += u'\\';
    const std::u16string path = folder + name_;
    const bool exists = PathExists(path);
    finding = path + (exists ? u" exists" : u" missing");
    return exists;
  }

  std::u16string mainkey_, subkey_, keyname_, name_;
  int32_t wow64_;
};

// ---- varexfile, fullpathfile -----------------------------------------------------

class KPathFileLeaf : public ICheckLeaf {
 public:
  KPathFileLeaf(CheckLeafKind kind, int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(kind, id), path_(ConfigText(e, "path")), name_(ConfigText(e, "name")) {}

  // Only varexfile expands environment variables. An empty expansion of a non-empty path is a
  // failure, while an empty configured path goes on to the length and existence checks.
  bool Check() override {
    std::u16string path = path_;
    if (kind() == CheckLeafKind::VarExFile) {
      path = platform::ExpandEnvironment(path_);
      if (path.empty() && !path_.empty()) return Remember(false, u"expansion failed");
    }
    if (path.size() > kMaxPathChars - 1) return Remember(false, u"path too long");
    if (!PathExists(path)) return Remember(false, path + u" missing");
    // Without a file name, the path's own existence decides. Otherwise one trailing separator is
    // replaced by a backslash, so "C:\x/" with "a.dll" is tested as C:\x\a.dll.
    if (name_.empty()) return Remember(true, path + u" exists");
    if (path.ends_with(u'\\') || path.ends_with(u'/')) path.pop_back();
    path += u'\\';
    path += name_;
    const bool exists = PathExists(path);
    return Remember(exists, path + (exists ? u" exists" : u" missing"));
  }

  std::u16string Describe() const override {
    std::u16string what = kind() == CheckLeafKind::VarExFile ? u"expanded path " : u"path ";
    what += path_;
    if (!name_.empty())
      what += u" holds " + name_;
    else
      what += u" exists";
    return what;
  }

 private:
  std::u16string path_, name_;
};

// ---- osversion -------------------------------------------------------------------

class KOSVersionLeaf : public ICheckLeaf {
 public:
  KOSVersionLeaf(int32_t id, const tinyxml2::XMLElement& e)
      : ICheckLeaf(CheckLeafKind::OsVersion, id), versionvalue_(ConfigText(e, "versionvalue")) {}

  bool Check() override {
    // The configured text is read as a number and must equal the current OsVersionCode exactly.
    const uint32_t code = OsVersionCode();
    return Remember(static_cast<int64_t>(ReadConfigNumber(versionvalue_)) == code,
                    u"Windows code " + Decimal(code));
  }

  std::u16string Describe() const override { return u"Windows code is " + versionvalue_; }

 private:
  std::u16string versionvalue_;
};

}  // namespace

// The channel is captured by value, so the factory stays usable after the caller's channel is
// gone. Kinds not listed here go to the reporting leaves.
CheckLeafFactory StandardCheckLeaves(const CheckLeafChannel& channel) {
  return [channel](CheckLeafKind kind, int32_t id,
                   const tinyxml2::XMLElement& e) -> std::unique_ptr<ICheckLeaf> {
    switch (kind) {
      case CheckLeafKind::Reg:
        return std::make_unique<KRegLeaf>(id, e);
      case CheckLeafKind::Service:
        return std::make_unique<KServiceLeaf>(id, e);
      case CheckLeafKind::KernelObject:
        return std::make_unique<KKernalObjectLeaf>(id, e);
      case CheckLeafKind::Driver:
        return std::make_unique<KDriverLeaf>(id, e);
      case CheckLeafKind::RegFile:
        return std::make_unique<KRegFileLeaf>(id, e);
      case CheckLeafKind::VarExFile:
      case CheckLeafKind::FullPathFile:
        return std::make_unique<KPathFileLeaf>(kind, id, e);
      case CheckLeafKind::OsVersion:
        return std::make_unique<KOSVersionLeaf>(id, e);
      default:
        return leaves::MakeReportingLeaf(kind, id, e, channel);
    }
  };
}

}  // namespace engine
