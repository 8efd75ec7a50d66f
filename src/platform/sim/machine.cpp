/*
 * Loads a simulated Windows machine from a folder's machine.json into a MachineSpec, keeps one
 * process-wide current machine, and turns Windows paths into host paths on it. The Machine
 * constructor parses the description, fills in defaults, creates host folders for the drives and
 * the standard Windows folders, and seeds environment variables. CurrentMachine builds the machine
 * lazily under a mutex, from the override folder or the environment variable; UseMachine swaps it
 * but keeps the old instance alive. MapPath sends a path through FullPath for the canonical form,
 * then Redirect for per-thread WOW64 redirection, then the mapped single files, and finally the
 * drive's host folder, matching existing components without regard to case.
 */
#include "platform/sim/machine.h"

#include <dirent.h>
#include <json/json.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/sim/compatibility.h"

namespace platform::sim {
namespace {

using cf::text::FromUtf8;
using cf::text::ToUtf8;

// Every load error is prefixed with the machine folder, so a failure names the machine that caused
// it.
std::runtime_error Bad(const std::string& folder, const std::string& what) {
  return std::runtime_error("machine " + folder + ": " + what);
}

// A member that is missing or is not a string gives the fallback, so "computer_name": 5 quietly
// yields the default instead of an error.
std::u16string Str(const Json::Value& v, const char* name, std::u16string_view fallback) {
  return v.isMember(name) && v[name].isString() ? FromUtf8(v[name].asString())
                                                : std::u16string(fallback);
}

// The byte member wins over the megabyte member; {"total_mb": 2} gives 2 * 1024 * 1024 = 2097152
// bytes, and with neither member the fallback is returned.
uint64_t Size(const Json::Value& v, const char* bytes_name, const char* mb_name,
              uint64_t fallback) {
  if (v.isMember(bytes_name)) return v[bytes_name].asUInt64();
  if (v.isMember(mb_name)) return v[mb_name].asUInt64() * 1024 * 1024;
  return fallback;
}

// Starts from base, so a partial object overrides only the fields it names. A non-object,
// including an absent member (which reads as null), returns base unchanged.
WindowsVersion ReadVersion(const Json::Value& v, const WindowsVersion& base) {
  WindowsVersion out = base;
  if (!v.isObject()) return out;
  out.major = v.get("major", out.major).asUInt();
  out.minor = v.get("minor", out.minor).asUInt();
  out.build = v.get("build", out.build).asUInt();
  out.service_pack_major = v.get("service_pack_major", out.service_pack_major).asUInt();
  out.service_pack_minor = v.get("service_pack_minor", out.service_pack_minor).asUInt();
  out.csd_version = Str(v, "csd_version", out.csd_version);
  out.product_type = static_cast<uint8_t>(v.get("product_type", out.product_type).asUInt());
  return out;
}

// Exact, case-sensitive linear lookup; an unknown name throws, e.g. machine m: unknown drive type
// "floppy".
template <typename E, size_t N>
E Named(const std::string& folder, const char* what, const std::string& name,
        const std::pair<const char*, E> (&table)[N]) {
  for (const auto& [n, e] : table)
    if (name == n) return e;
  throw Bad(folder, std::string("unknown ") + what + " \"" + name + "\"");
}

constexpr std::pair<const char*, DriveType> kDriveTypes[] = {
    {"unknown", DriveType::Unknown},     {"no_root_dir", DriveType::NoRootDir},
    {"removable", DriveType::Removable}, {"fixed", DriveType::Fixed},
    {"remote", DriveType::Remote},       {"cdrom", DriveType::CdRom},
    {"ramdisk", DriveType::RamDisk}};

constexpr std::pair<const char*, BusType> kBusTypes[] = {
    {"unknown", BusType::Unknown}, {"scsi", BusType::Scsi},
    {"atapi", BusType::Atapi},     {"ata", BusType::Ata},
    {"1394", BusType::Ieee1394},   {"ssa", BusType::Ssa},
    {"fibre", BusType::Fibre},     {"usb", BusType::Usb},
    {"raid", BusType::Raid},       {"iscsi", BusType::iScsi},
    {"sas", BusType::Sas},         {"sata", BusType::Sata},
    {"sd", BusType::Sd},           {"mmc", BusType::Mmc},
    {"virtual", BusType::Virtual}, {"file_backed_virtual", BusType::FileBackedVirtual},
    {"spaces", BusType::Spaces},   {"nvme", BusType::Nvme}};

constexpr std::pair<const char*, Architecture> kArchitectures[] = {{"x86", Architecture::X86},
                                                                   {"arm", Architecture::Arm},
                                                                   {"ia64", Architecture::Ia64},
                                                                   {"amd64", Architecture::Amd64},
                                                                   {"arm64", Architecture::Arm64}};

// lstat rather than stat, so a dangling symlink still counts as present when MapPath checks a
// component as written.
bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Guards g_machine, g_retired and g_override together.
std::mutex g_machine_mutex;
std::unique_ptr<Machine> g_machine;
// Machines replaced by UseMachine stay alive: references handed out earlier
// must not dangle in threads that are still winding down.
std::vector<std::unique_ptr<Machine>> g_retired;
// The folder set by UseMachine; empty means the environment variable decides.
std::string g_override;

// thread_local, so switching redirection off affects only the calling thread; it starts switched
// on.
thread_local bool t_redirection_disabled = false;

// The path a 32-bit process on 64-bit Windows really reaches.
std::u16string Redirect(std::u16string full) {
  const Machine& machine = CurrentMachine();
  if (!machine.IsWow64()) return full;
  const std::u16string& windows = machine.spec().windows_folder;
  // A prefix counts only if it ends at a component boundary: with C:\Windows,
  // "C:\Windows\System32x" does not match because the next character is not a backslash. On a
  // match, *rest receives the prefix length.
  auto folder_is = [&](std::u16string_view name, size_t* rest) {
    const std::u16string prefix = windows + u"\\" + std::u16string(name);
    if (!cf::text::StartsWithIgnoreCase(full, prefix)) return false;
    if (full.size() != prefix.size() && full[prefix.size()] != u'\\') return false;
    *rest = prefix.size();
    return true;
  };
  size_t rest = 0;
  // Sysnative is honoured even with redirection off and returns at once, so it is never sent on to
  // SysWOW64: "C:\Windows\Sysnative\cmd.exe" becomes "C:\Windows\System32\cmd.exe".
  if (folder_is(u"Sysnative", &rest)) return windows + u"\\System32" + full.substr(rest);
  if (t_redirection_disabled || !folder_is(u"System32", &rest)) return full;
  const std::u16string below = full.substr(rest);
  // Exempt subfolders are compared at a component boundary:
  // "C:\Windows\System32\drivers\etc\hosts" stays as it is, while
  // "C:\Windows\System32\kernel32.dll" becomes "C:\Windows\SysWOW64\kernel32.dll".
  for (std::u16string_view exempt :
       {u"\\catroot", u"\\catroot2", u"\\drivers\\etc", u"\\logfiles", u"\\spool"}) {
    if (cf::text::StartsWithIgnoreCase(below, exempt) &&
        (below.size() == exempt.size() || below[exempt.size()] == u'\\'))
      return full;
  }
  return windows + u"\\SysWOW64" + below;
}

}  // namespace

bool FileRedirectionDisabled() { return t_redirection_disabled; }
// Changes the switch of the calling thread alone.
void SetFileRedirectionDisabled(bool disabled) { t_redirection_disabled = disabled; }

Machine::Machine(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  std::ifstream in(folder_ + "/machine.json");
  if (!in) throw Bad(folder_, "no machine.json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  // A root that parses but is not an object is also rejected; the message then has no parser text
  // after it.
  if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
    throw Bad(folder_, "machine.json: " + errors);

  // The default true version when "windows" is missing or names only some fields.
  WindowsVersion win10;
  win10.major = 10;
  win10.build = 19045;
  spec_.true_version = ReadVersion(root["windows"], win10);
  spec_.architecture =
      Named(folder_, "architecture", root.get("architecture", "amd64").asString(), kArchitectures);
  // Is64Bit reads spec_.architecture, so the architecture has to be set before this check runs.
  spec_.process_bits = root.get("process_bits", 32).asInt();
  if (spec_.process_bits != 32 && spec_.process_bits != 64)
    throw Bad(folder_, "process_bits must be 32 or 64");
  if (spec_.process_bits == 64 && !Is64Bit())
    throw Bad(folder_, "a 64-bit process needs 64-bit Windows");
  spec_.code_page = root.get("code_page", 936).asUInt();
  spec_.ui_language = static_cast<uint16_t>(root.get("ui_language", 0x0804).asUInt());
  spec_.computer_name = Str(root, "computer_name", u"DESKTOP-SIM");
  spec_.windows_folder = Str(root, "windows_folder", u"C:\\Windows");
  spec_.temp_folder = Str(root, "temp_folder", u"C:\\Users\\user\\AppData\\Local\\Temp\\");
  // A final backslash is guaranteed here; the TEMP default below depends on it when it strips
  // exactly one character.
  if (spec_.temp_folder.empty() || spec_.temp_folder.back() != u'\\') spec_.temp_folder += u'\\';
  spec_.current_directory = Str(root, "current_directory", u"C:\\");
  spec_.image_path = Str(root["image"], "path", u"C:\\Users\\user\\Downloads\\setup.exe");
  // Relative host paths are taken from the machine folder; absolute ones are kept as they are.
  auto host_of = [&](const std::string& p) { return p.starts_with('/') ? p : folder_ + "/" + p; };
  // The image entry goes in before any "files" entry, and MapPath takes the first entry that
  // matches.
  if (root["image"].isMember("host"))
    spec_.mapped_files.emplace_back(spec_.image_path, host_of(root["image"]["host"].asString()));
  // What GetVersionEx tells the process: as the own image's manifest lets
  // Windows tell it, unless the description says otherwise; the truth when
  // the machine has no image to ask.
  if (root.isMember("reported_windows")) {
    spec_.reported_version = ReadVersion(root["reported_windows"], spec_.true_version);
  } else {
    spec_.reported_version = spec_.true_version;
    if (root["image"].isMember("host")) {
      // The whole image is read and passed in with the true version; a returned version replaces
      // the reported one, and no result keeps the true version.
      std::ifstream image(host_of(root["image"]["host"].asString()), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(image), {}};
      if (auto told = VersionToldToImage(spec_.true_version, bytes)) spec_.reported_version = *told;
    }
  }
  // MapPath compares these keys case-insensitively with the canonical, redirected full path, so a
  // key matches only if it is written in that full form.
  if (root["files"].isObject())
    for (const auto& name : root["files"].getMemberNames())
      spec_.mapped_files.emplace_back(FromUtf8(name), host_of(root["files"][name].asString()));
  spec_.shell.browser = root["shell"].get("browser", true).asBool();
  spec_.shell.iexplore = root["shell"].get("iexplore", false).asBool();
  // Without "session", the Session defaults from the header are left in place.
  if (root.isMember("session")) {
    const Json::Value& s = root["session"];
    spec_.session.active = s.get("active", true).asBool();
    spec_.session.id = s.get("id", 1).asUInt();
    spec_.session.explorer = s.get("explorer", true).asBool();
    spec_.session.user = s.get("user", "admin").asString();
    if (spec_.session.user != "admin" && spec_.session.user != "standard")
      throw Bad(folder_, "session user must be \"admin\" or \"standard\"");
    for (const auto& f : s["failing"]) spec_.session.failing.push_back(f.asString());
  }
  spec_.firewall_available = root["firewall"].get("available", true).asBool();
  spec_.tick_offset = root.get("tick_offset", 0).asInt64();
  if (root["environment"].isObject())
    for (const auto& name : root["environment"].getMemberNames())
      spec_.environment[FromUtf8(name)] = FromUtf8(root["environment"][name].asString());
  // Stored as compact JSON text, because an empty indentation writes it on one line.
  if (root.isMember("hardware")) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    spec_.hardware_json = Json::writeString(w, root["hardware"]);
  }

  for (const auto& d : root["drives"]) {
    DriveSpec drive;
    // A letter has to be one ASCII letter; it is stored in upper case, which FindDrive depends on.
    const std::string letter = d.get("letter", "").asString();
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
      throw Bad(folder_, "drive without a letter");
    drive.letter = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(letter[0])));
    drive.type = Named(folder_, "drive type", d.get("type", "fixed").asString(), kDriveTypes);
    drive.bus = Named(folder_, "bus type", d.get("bus", "sata").asString(), kBusTypes);
    // Defaults are 256 GiB total and 64 GiB free. total_free falls back to free_for_caller, so it
    // has to be read after it.
    drive.total = Size(d, "total", "total_mb", 256ull << 30);
    drive.free_for_caller = Size(d, "free", "free_mb", 64ull << 30);
    drive.total_free = Size(d, "total_free", "total_free_mb", drive.free_for_caller);
    // 0 means no limit.
    drive.file_size_limit = d.get("file_size_limit", 0).asUInt64();
    // Uses the letter after upper-casing, so {"letter": "d"} gets <folder>/drives/D.
    std::string host =
        d.get("root", "drives/" + std::string(1, static_cast<char>(drive.letter))).asString();
    drive.host_root = host.starts_with('/') ? host : folder_ + "/" + host;
    std::error_code ec;
    // The error_code overload keeps a failed creation from throwing.
    std::filesystem::create_directories(drive.host_root, ec);
    // Letters are compared after upper-casing, so "c" and "C" count as the same drive.
    for (const auto& other : spec_.drives)
      if (other.letter == drive.letter) throw Bad(folder_, "drive " + letter + " twice");
    spec_.drives.push_back(std::move(drive));
  }

  // Every Windows has these folders; a machine made from a bare description
  // gets them on its drives.
  auto ensure_folder = [&](const std::u16string& windows_path) {
    // Handles only paths of the form "X:\..." and skips them silently when their drive is not
    // described.
    if (windows_path.size() < 3 || windows_path[1] != u':') return;
    const DriveSpec* drive = FindDrive(windows_path[0]);
    if (drive == nullptr) return;
    std::string host = drive->host_root + "/" + ToUtf8(windows_path.substr(3));
    for (auto& c : host)
      if (c == '\\') c = '/';
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
  };
  ensure_folder(spec_.temp_folder);
  ensure_folder(spec_.windows_folder + u"\\system32");
  if (Is64Bit()) ensure_folder(spec_.windows_folder + u"\\SysWOW64");

  // The environment a Windows process would inherit for these folders.
  auto set_default = [&](std::u16string name, std::u16string value) {
    // The map is case-sensitive, so this scan keeps a "temp" from the description from being
    // joined by a default "TEMP".
    for (const auto& [n, v] : spec_.environment)
      if (cf::text::EqualsIgnoreCase(n, name)) return;
    spec_.environment[name] = value;
  };
  // Drops the final backslash guaranteed above: "...\Temp\" becomes "...\Temp".
  std::u16string temp = spec_.temp_folder.substr(0, spec_.temp_folder.size() - 1);
  set_default(u"TEMP", temp);
  set_default(u"TMP", temp);
  set_default(u"SystemRoot", spec_.windows_folder);
  set_default(u"windir", spec_.windows_folder);
  // The first two characters of the Windows folder, e.g. "C:".
  set_default(u"SystemDrive", spec_.windows_folder.substr(0, 2));
  set_default(u"COMPUTERNAME", spec_.computer_name);
}

const DriveSpec* Machine::FindDrive(char16_t letter) const {
  // Folds ASCII lower case only, to match the upper-case letters the constructor stores.
  const char16_t upper = (letter >= u'a' && letter <= u'z') ? letter - 32 : letter;
  for (const auto& d : spec_.drives)
    if (d.letter == upper) return &d;
  return nullptr;
}

bool Machine::Is64Bit() const {
  return spec_.architecture == Architecture::Amd64 || spec_.architecture == Architecture::Arm64 ||
         spec_.architecture == Architecture::Ia64;
}

// True only for a 32-bit process on a 64-bit architecture; Redirect does nothing otherwise.
bool Machine::IsWow64() const { return Is64Bit() && spec_.process_bits == 32; }

const Machine& CurrentMachine() {
  std::lock_guard lock(g_machine_mutex);
  // Built once under the lock; later calls return the same instance until UseMachine replaces it,
  // and references already handed out stay valid because replaced machines move to g_retired.
  if (!g_machine) {
    std::string folder = g_override;
    if (folder.empty()) {
      const char* env = std::getenv("ZENTREL_MACHINE");
      // A missing variable and a failed load both end the process, so callers never get an
      // exception or an unloaded machine.
      if (env == nullptr || *env == '\0') {
        std::fprintf(stderr,
                     "zentrel: no simulated machine; set ZENTREL_MACHINE to a machine folder "
                     "(see tests/machines)\n");
        std::exit(70);
      }
      folder = env;
    }
    try {
      g_machine = std::make_unique<Machine>(folder);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zentrel: %s\n", e.what());
      std::exit(70);
    }
  }
  return *g_machine;
}

void UseMachine(const std::string& folder) {
  std::lock_guard lock(g_machine_mutex);
  // Retired rather than destroyed, so earlier references keep working.
  if (g_machine) g_retired.push_back(std::move(g_machine));
  g_override = folder;
  // An empty folder leaves g_machine null, and the next CurrentMachine reads the environment
  // variable. Otherwise the machine is built here, and a constructor exception reaches the caller
  // instead of ending the process.
  if (!folder.empty()) g_machine = std::make_unique<Machine>(folder);
}

std::optional<std::u16string> FullPath(std::u16string_view path) {
  std::u16string p(path);
  for (auto& c : p)
    if (c == u'/') c = u'\\';
  // The prefixes are stripped before the UNC test, so "\\?\C:\x" is handled as "C:\x".
  if (p.starts_with(u"\\\\?\\") || p.starts_with(u"\\??\\")) p.erase(0, 4);
  if (p.starts_with(u"\\\\")) return std::nullopt;  // UNC shares are not simulated

  const auto& spec = CurrentMachine().spec();
  std::u16string drive;
  std::u16string rest;
  // "C:foo" is treated as "C:\foo" because a backslash is inserted; "\foo" takes the drive of the
  // current directory; anything else is joined to the current directory.
  if (p.size() >= 2 && p[1] == u':') {
    drive = p.substr(0, 2);
    rest = p.substr(2);
    if (!rest.starts_with(u'\\')) rest.insert(rest.begin(), u'\\');
  } else if (p.starts_with(u'\\')) {
    drive = spec.current_directory.substr(0, 2);
    rest = p;
  } else {
    drive = spec.current_directory.substr(0, 2);
    // e.g. current directory "C:\Work" and "a\b" give rest "\Work\a\b".
    rest = spec.current_directory.substr(2) + u"\\" + p;
  }
  if (drive[0] >= u'a' && drive[0] <= u'z') drive[0] -= 32;
  // After upper-casing, a drive character that is not a letter, such as "1:", fails.
  if (drive[0] < u'A' || drive[0] > u'Z') return std::nullopt;

  std::vector<std::u16string> parts;
  size_t i = 0;
  // The <= also handles the piece after a trailing backslash. Empty pieces are skipped, which
  // collapses doubled backslashes.
  while (i <= rest.size()) {
    size_t j = rest.find(u'\\', i);
    if (j == std::u16string::npos) j = rest.size();
    std::u16string part = rest.substr(i, j - i);
    // Windows drops trailing dots and spaces of a name.
    while (!part.empty() && part != u"." && part != u".." &&
           (part.back() == u' ' || part.back() == u'.'))
      part.pop_back();
    if (part == u"..") {
      // ".." at the root stays at the root: "C:\..\a" gives "C:\a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  // The root alone comes out as "C:\".
  std::u16string out = drive + u"\\";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += u'\\';
    out += parts[k];
  }
  return out;
}

// *error is 0 on success and a Win32 code on failure; error may be null.
std::optional<std::string> MapPath(std::u16string_view windows_path, int* error) {
  auto fail = [&](int code) -> std::optional<std::string> {
    if (error) *error = code;
    return std::nullopt;
  };
  auto full = FullPath(windows_path);
  if (!full) return fail(kErrorPathNotFound);
  // Redirection comes before the mapped-file lookup, so mapped entries are matched against the
  // redirected path.
  full = Redirect(std::move(*full));
  for (const auto& [path, host] : CurrentMachine().spec().mapped_files) {
    if (cf::text::EqualsIgnoreCase(*full, path)) {
      if (error) *error = 0;
      return host;
    }
  }
  const DriveSpec* drive = CurrentMachine().FindDrive((*full)[0]);
  if (drive == nullptr) return fail(kErrorPathNotFound);

  std::string host = drive->host_root;
  bool resolving = true;  // components below a missing one cannot exist
  // Starts past "X:\" at the front of the canonical path.
  size_t i = 3;
  while (i < full->size()) {
    size_t j = full->find(u'\\', i);
    if (j == std::u16string::npos) j = full->size();
    std::u16string_view part(full->data() + i, j - i);
    // Control characters and the reserved characters fail in any component, including components
    // after a missing one.
    for (char16_t c : part)
      if (c < 32 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos)
        return fail(kErrorInvalidName);
    std::string name = ToUtf8(part);
    // When the exact name is missing, the directory is searched for a case-insensitive match and
    // its host spelling is used. If none is found, this component and every later one are appended
    // as written with no further lookups: with a host folder "Windows", "C:\WINDOWS\newdir\x"
    // gives .../Windows/newdir/x.
    if (resolving && !Exists(host + "/" + name)) {
      resolving = false;
      // A directory that cannot be opened leaves resolving off.
      if (DIR* dir = ::opendir(host.c_str())) {
        while (dirent* e = ::readdir(dir)) {
          if (cf::text::EqualsIgnoreCase(FromUtf8(e->d_name), part)) {
            name = e->d_name;
            resolving = true;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    host += "/" + name;
    i = j + 1;
  }
  // Succeeds even when the final path does not exist, so callers can create it.
  if (error) *error = 0;
  return host;
}

}  // namespace platform::sim
