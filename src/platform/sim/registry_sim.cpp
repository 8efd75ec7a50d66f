// The registry of the simulated machine: one hive file (registry.json) in the
// machine folder, shared by every process on the machine. Each operation
// takes a file lock, reloads the hive when another process changed it, and
// writes it back (through a rename, so readers never see half a file) when it
// changed something. Names compare without regard to case and keep the case
// they were created with; the 32-bit view of HKLM\SOFTWARE is redirected to
// HKLM\SOFTWARE\WOW6432Node on 64-bit Windows, as Windows does.
#include <fcntl.h>
#include <json/json.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/sim/machine.h"

namespace platform {
namespace {

using cf::text::FromUtf8;
using cf::text::ToLower;
using cf::text::ToUtf8;

struct Node {
  std::u16string name;
  std::map<std::u16string, Node> keys;                                   // by lower-case name
  std::map<std::u16string, std::pair<std::u16string, RegValue>> values;  // likewise
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

std::vector<uint8_t> Unhex(const std::string& s) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

// Values are written as {"sz": "..."}, {"expand_sz": ...}, {"multi_sz": [...]},
// {"dword": n}, {"qword": n}, {"binary": "hex"} or {"type": n, "binary": "hex"};
// hand-written fixtures may also use a bare string (REG_SZ) or number (REG_DWORD).
RegValue ValueFromJson(const Json::Value& j) {
  if (j.isString()) return RegValue::Sz(FromUtf8(j.asString()));
  if (j.isIntegral()) return RegValue::Dword(j.asUInt());
  if (j.isMember("sz")) return RegValue::Sz(FromUtf8(j["sz"].asString()));
  if (j.isMember("expand_sz")) return RegValue::ExpandSz(FromUtf8(j["expand_sz"].asString()));
  if (j.isMember("multi_sz")) {
    std::vector<std::u16string> list;
    for (const auto& s : j["multi_sz"]) list.push_back(FromUtf8(s.asString()));
    return RegValue::MultiSz(std::move(list));
  }
  if (j.isMember("dword")) return RegValue::Dword(j["dword"].asUInt());
  if (j.isMember("qword")) {
    const auto& q = j["qword"];
    return RegValue::Qword(q.isString() ? std::stoull(q.asString()) : q.asUInt64());
  }
  RegValue v;
  v.type = static_cast<RegType>(j.get("type", static_cast<uint32_t>(RegType::Binary)).asUInt());
  v.data = Unhex(j.get("binary", "").asString());
  return v;
}

Json::Value ValueToJson(const RegValue& v) {
  Json::Value j(Json::objectValue);
  switch (v.type) {
    case RegType::Sz:
      j["sz"] = ToUtf8(v.text);
      break;
    case RegType::ExpandSz:
      j["expand_sz"] = ToUtf8(v.text);
      break;
    case RegType::MultiSz: {
      Json::Value list(Json::arrayValue);
      for (const auto& s : v.strings) list.append(ToUtf8(s));
      j["multi_sz"] = list;
      break;
    }
    case RegType::Dword:
      j["dword"] = static_cast<Json::UInt>(v.number);
      break;
    case RegType::Qword:
      j["qword"] = static_cast<Json::UInt64>(v.number);
      break;
    default:
      if (v.type != RegType::Binary) j["type"] = static_cast<uint32_t>(v.type);
      j["binary"] = Hex(v.data);
  }
  return j;
}

void NodeFromJson(Node& node, const Json::Value& j) {
  if (!j.isObject()) return;
  for (const auto& name : j["values"].getMemberNames()) {
    std::u16string n = FromUtf8(name);
    node.values[ToLower(n)] = {n, ValueFromJson(j["values"][name])};
  }
  for (const auto& name : j["keys"].getMemberNames()) {
    std::u16string n = FromUtf8(name);
    Node& child = node.keys[ToLower(n)];
    child.name = n;
    NodeFromJson(child, j["keys"][name]);
  }
}

Json::Value NodeToJson(const Node& node) {
  Json::Value j(Json::objectValue);
  if (!node.values.empty()) {
    Json::Value values(Json::objectValue);
    for (const auto& [lower, entry] : node.values)
      values[ToUtf8(entry.first)] = ValueToJson(entry.second);
    j["values"] = values;
  }
  if (!node.keys.empty()) {
    Json::Value keys(Json::objectValue);
    for (const auto& [lower, child] : node.keys) keys[ToUtf8(child.name)] = NodeToJson(child);
    j["keys"] = keys;
  }
  return j;
}

// The hive of the current machine, cached in the process and checked against
// the file on every operation.
class Hive {
 public:
  template <typename F>
  int Run(bool write, F&& op) {
    std::lock_guard lock(mutex_);
    const auto& machine = sim::CurrentMachine();
    if (machine.folder() != folder_) {
      folder_ = machine.folder();
      root_ = Node{};
      cache_valid_ = false;
    }
    int lock_fd = ::open(machine.HiveLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd < 0) return kErrorAccessDenied;
    ::flock(lock_fd, write ? LOCK_EX : LOCK_SH);
    Reload(machine.HivePath());
    bool changed = false;
    int result = op(root_, changed);
    // A change that did not reach the file did not happen: the next
    // operation reads the hive again, and this one reports the failure.
    if (write && changed && !Save(machine.HivePath())) {
      cache_valid_ = false;
      if (result == 0) result = kErrorDiskFull;
    }
    ::flock(lock_fd, LOCK_UN);
    ::close(lock_fd);
    return result;
  }

 private:
  struct Identity {
    ino_t inode = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const Identity& o) const {
      return inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
             mtime.tv_nsec == o.mtime.tv_nsec;
    }
  };

  static Identity IdentityOf(const std::string& path) {
    struct stat st;
    Identity id;
    if (::stat(path.c_str(), &st) == 0) id = {st.st_ino, st.st_size, st.st_mtim};
    return id;
  }

  void Reload(const std::string& path) {
    Identity now = IdentityOf(path);
    if (cache_valid_ && now == loaded_) return;
    cache_valid_ = true;
    root_ = Node{};
    std::ifstream in(path);
    Json::Value j;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (in && Json::parseFromStream(builder, in, &j, &errors)) {
      for (const auto& name : j.getMemberNames()) {
        std::u16string n = FromUtf8(name);
        Node& r = root_.keys[ToLower(n)];
        r.name = n;
        NodeFromJson(r, j[name]);
      }
    } else if (in) {
      std::fprintf(stderr, "zentrel: registry hive %s unreadable: %s\n", path.c_str(),
                   errors.c_str());
    }
    loaded_ = now;
  }

  bool Save(const std::string& path) {
    Json::Value j(Json::objectValue);
    for (const auto& [lower, r] : root_.keys) j[ToUtf8(r.name)] = NodeToJson(r);
    Json::StreamWriterBuilder w;
    w["indentation"] = "  ";
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    bool written;
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << Json::writeString(w, j) << "\n";
      out.flush();
      written = out.good();
    }
    if (!written || ::rename(tmp.c_str(), path.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return false;
    }
    loaded_ = IdentityOf(path);
    return true;
  }

  std::mutex mutex_;
  std::string folder_;
  Node root_;
  Identity loaded_;
  bool cache_valid_ = false;
};

Hive& TheHive() {
  static Hive hive;
  return hive;
}

using Path = std::vector<std::u16string>;

bool SplitSubKey(std::u16string_view sub_key, Path& out) {
  size_t i = 0;
  while (i < sub_key.size()) {
    size_t j = sub_key.find(u'\\', i);
    if (j == std::u16string_view::npos) j = sub_key.size();
    if (j == i) return false;  // empty component, as in "a\\b" or a leading "\"
    out.emplace_back(sub_key.substr(i, j - i));
    i = j + 1;
  }
  return true;
}

// The path in the hive that a key of a view stands for.
int Resolve(RegRoot root, std::u16string_view sub_key, RegView view, Path& out) {
  out.clear();
  switch (root) {
    case RegRoot::ClassesRoot:
      out = {u"HKEY_LOCAL_MACHINE", u"SOFTWARE", u"Classes"};
      break;
    case RegRoot::CurrentUser:
      out = {u"HKEY_CURRENT_USER"};
      break;
    case RegRoot::LocalMachine:
      out = {u"HKEY_LOCAL_MACHINE"};
      break;
    case RegRoot::Users:
      out = {u"HKEY_USERS"};
      break;
    case RegRoot::CurrentConfig:
      out = {u"HKEY_CURRENT_CONFIG"};
      break;
    default:
      return kErrorInvalidHandle;
  }
  if (!SplitSubKey(sub_key, out)) return kErrorFileNotFound;
  const auto& machine = sim::CurrentMachine();
  const bool view32 = machine.Is64Bit() &&
                      (view == RegView::Key32 || (view == RegView::Default && machine.IsWow64()));
  if (view32 && out.size() >= 2 && cf::text::EqualsIgnoreCase(out[1], u"SOFTWARE") &&
      out[0] == u"HKEY_LOCAL_MACHINE") {
    const bool shared = out.size() > 2 && (cf::text::EqualsIgnoreCase(out[2], u"Classes") ||
                                           cf::text::EqualsIgnoreCase(out[2], u"WOW6432Node"));
    if (!shared) out.insert(out.begin() + 2, u"WOW6432Node");
  }
  return 0;
}

Node* Find(Node& root, const Path& path) {
  Node* n = &root;
  for (const auto& part : path) {
    auto it = n->keys.find(ToLower(part));
    if (it == n->keys.end()) return nullptr;
    n = &it->second;
  }
  return n;
}

}  // namespace

struct RegKey::Impl {
  Path path;
  uint32_t access = 0;
};

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

bool RegKey::IsOpen() const { return impl_ != nullptr; }
void RegKey::Close() { impl_.reset(); }

int RegKey::Open(RegRoot root, std::u16string_view sub_key, RegView view, uint32_t access) {
  Close();
  auto impl = std::make_unique<Impl>();
  if (int e = Resolve(root, sub_key, view, impl->path)) return e;
  impl->access = access;
  int e = TheHive().Run(
      false, [&](Node& r, bool&) { return Find(r, impl->path) ? 0 : kErrorFileNotFound; });
  if (e == 0) impl_ = std::move(impl);
  return e;
}

int RegKey::Create(RegRoot root, std::u16string_view sub_key, RegView view, uint32_t access) {
  Close();
  auto impl = std::make_unique<Impl>();
  if (int e = Resolve(root, sub_key, view, impl->path)) return e;
  impl->access = access;
  int e = TheHive().Run(true, [&](Node& r, bool& changed) {
    Node* n = &r;
    for (const auto& part : impl->path) {
      auto [it, added] = n->keys.try_emplace(ToLower(part));
      if (added) {
        it->second.name = part;
        changed = true;
      }
      n = &it->second;
    }
    return 0;
  });
  if (e == 0) impl_ = std::move(impl);
  return e;
}

int RegKey::QueryValue(std::u16string_view name, RegValue& out) const {
  if (!impl_) return kErrorInvalidHandle;
  return TheHive().Run(false, [&](Node& r, bool&) {
    Node* n = Find(r, impl_->path);
    if (n == nullptr) return kErrorFileNotFound;  // deleted while open
    auto it = n->values.find(ToLower(name));
    if (it == n->values.end()) return kErrorFileNotFound;
    out = it->second.second;
    return 0;
  });
}

namespace {

// The bytes a value holds in the registry, as RegSetValueEx was given them:
// texts with their terminator, a list with one more.
uint64_t DataSize(const RegValue& value) {
  switch (value.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
      return (value.text.size() + 1) * 2;
    case RegType::MultiSz: {
      uint64_t units = 1;
      for (const auto& s : value.strings) units += s.size() + 1;
      return units * 2;
    }
    case RegType::Dword:
      return 4;
    case RegType::Qword:
      return 8;
    default:
      return value.data.size();
  }
}

}  // namespace

int RegKey::QueryValueWithin(std::u16string_view name, uint32_t maxBytes, RegValue& out) const {
  RegValue value;
  if (int e = QueryValue(name, value)) return e;
  if (DataSize(value) > maxBytes) return kErrorMoreData;
  out = std::move(value);
  return 0;
}

int RegKey::SetValue(std::u16string_view name, const RegValue& value) {
  if (!impl_) return kErrorInvalidHandle;
  if ((impl_->access & kKeySetValue) == 0) return kErrorAccessDenied;
  return TheHive().Run(true, [&](Node& r, bool& changed) {
    Node* n = Find(r, impl_->path);
    if (n == nullptr) return kErrorFileNotFound;
    auto& slot = n->values[ToLower(name)];
    if (slot.first.empty()) slot.first = name;
    slot.second = value;
    changed = true;
    return 0;
  });
}

int RegKey::DeleteValue(std::u16string_view name) {
  if (!impl_) return kErrorInvalidHandle;
  if ((impl_->access & kKeySetValue) == 0) return kErrorAccessDenied;
  return TheHive().Run(true, [&](Node& r, bool& changed) {
    Node* n = Find(r, impl_->path);
    if (n == nullptr || n->values.erase(ToLower(name)) == 0) return kErrorFileNotFound;
    changed = true;
    return 0;
  });
}

int RegKey::EnumSubKeys(std::vector<std::u16string>& names) const {
  names.clear();
  if (!impl_) return kErrorInvalidHandle;
  return TheHive().Run(false, [&](Node& r, bool&) {
    Node* n = Find(r, impl_->path);
    if (n == nullptr) return kErrorFileNotFound;
    for (const auto& [lower, child] : n->keys) names.push_back(child.name);
    return 0;
  });
}

int RegKey::EnumValueNames(std::vector<std::u16string>& names) const {
  names.clear();
  if (!impl_) return kErrorInvalidHandle;
  return TheHive().Run(false, [&](Node& r, bool&) {
    Node* n = Find(r, impl_->path);
    if (n == nullptr) return kErrorFileNotFound;
    for (const auto& [lower, entry] : n->values) names.push_back(entry.first);
    return 0;
  });
}

namespace {

int DeleteKeyImpl(RegRoot root, std::u16string_view sub_key, RegView view, bool tree) {
  Path path;
  if (int e = Resolve(root, sub_key, view, path)) return e;
  if (path.size() < 2 || sub_key.empty()) return kErrorAccessDenied;  // never a root
  return TheHive().Run(true, [&](Node& r, bool& changed) {
    Path parent_path(path.begin(), path.end() - 1);
    Node* parent = Find(r, parent_path);
    if (parent == nullptr) return kErrorFileNotFound;
    auto it = parent->keys.find(ToLower(path.back()));
    if (it == parent->keys.end()) return kErrorFileNotFound;
    if (!tree && !it->second.keys.empty()) return kErrorAccessDenied;
    parent->keys.erase(it);
    changed = true;
    return 0;
  });
}

}  // namespace

int DeleteRegKey(RegRoot root, std::u16string_view sub_key, RegView view) {
  return DeleteKeyImpl(root, sub_key, view, false);
}

int DeleteRegTree(RegRoot root, std::u16string_view sub_key, RegView view) {
  return DeleteKeyImpl(root, sub_key, view, true);
}

}  // namespace platform
