#include "app/installed_products.h"

#include <atomic>

#include "base/text.h"
#include "common/vux_json.h"
#include "platform/file.h"
#include "platform/hardware.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system_info.h"

namespace app {
namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegView;

constexpr uint32_t kKeyQueryValue = 0x1;
// Values are read into a MAX_PATH buffer: a longer one cannot be read.
constexpr size_t kMaxValue = 260;

constexpr char16_t kVorelKey[] = u"software\\halvane\\antivirus";
constexpr char16_t kOxtrelKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Oxtrel";
constexpr char16_t kTimKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    u"{052CFB79-9D62-42E3-8A15-DE66C2C97C3E}";

// A text value of HKEY_LOCAL_MACHINE; empty when absent or unreadable.
std::u16string ReadText(std::u16string_view key, std::u16string_view name,
                        RegView view = RegView::Key32, uint32_t access = platform::kKeyRead) {
  RegKey k;
  std::u16string value;
  if (k.Open(RegRoot::LocalMachine, key, view, access) != 0 || k.ReadString(name, value) != 0 ||
      value.size() > kMaxValue)
    return {};
  return value;
}

void EnsureBackslash(std::u16string& folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
}

bool AllExist(const std::u16string& folder, std::initializer_list<std::u16string_view> names) {
  if (folder.empty()) return false;
  for (auto name : names)
    if (!platform::FileExists(folder + std::u16string(name))) return false;
  return true;
}

std::u16string TimFolder() {
  std::u16string folder = ReadText(kTimKey, u"InstallLocation");
  if (!folder.empty()) EnsureBackslash(folder);
  return folder;
}

// The folder of the driver-management product from its uninstall entry's
// icon: quotes and backslashes trimmed, a file name dropped.
std::u16string OxtrelFolder() {
  std::u16string icon = ReadText(kOxtrelKey, u"DisplayIcon", RegView::Key32);
  if (icon.empty()) icon = ReadText(kOxtrelKey, u"DisplayIcon", RegView::Key64);
  auto trimmed = [](char16_t c) { return c == u'\\' || c == u'"'; };
  while (!icon.empty() && trimmed(icon.front())) icon.erase(icon.begin());
  while (!icon.empty() && trimmed(icon.back())) icon.pop_back();
  if (icon.empty()) return {};
  const size_t slash = icon.rfind(u'\\');
  const size_t dot = icon.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
    const std::u16string_view ext = std::u16string_view(icon).substr(dot);
    for (auto known : {u".exe", u".dll", u".ico", u".txt"}) {
      if (cf::text::EqualsIgnoreCase(ext, known)) {
        icon.erase(slash == std::u16string::npos ? 0 : slash);
        break;
      }
    }
  }
  EnsureBackslash(icon);
  return icon;
}

int KindOf(uint32_t major, uint32_t minor, uint32_t build) {
  if (major == 10 && minor == 0) {
    static constexpr uint32_t kBuilds[] = {10240, 10586, 14393, 15063, 16299, 17134,
                                           17763, 18362, 18363, 19041, 19042};
    for (size_t i = 0; i < std::size(kBuilds); ++i)
      if (build == kBuilds[i]) return kWindows10First + static_cast<int>(i);
    return kWindowsLater;
  }
  if (major == 6 && minor == 2) return kWindows8;
  if (major == 6 && minor == 3) return kWindows81;
  if (major == 6 && minor == 4) return kWindows64;
  return kWindowsLater;
}

int ArchitectureOf(platform::Architecture a) {
  switch (a) {
    case platform::Architecture::X86:
      return kArchX86;
    case platform::Architecture::Amd64:
      return kArchX64;
    case platform::Architecture::Ia64:
      return kArchItanium;
    case platform::Architecture::Arm64:
      return kArchArm64;
    default:
      return kArchOther;
  }
}

}  // namespace

void GetVorelFolder(std::u16string& folder) {
  folder = ReadText(kVorelKey, u"ProgramPath", RegView::Key32, kKeyQueryValue);
  if (!folder.empty()) EnsureBackslash(folder);
}

bool IsVorelInstalled() {
  std::u16string folder;
  GetVorelFolder(folder);
  return AllExist(folder, {u"ostrun.exe", u"ostupd.exe", u"ostcore.exe"});
}

bool IsOxtrelInstalled() { return AllExist(OxtrelFolder(), {u"oxtrel.exe", u"oxtrelupdate.exe"}); }

std::u16string GetInstalledProductsText() {
  cf::VuxJson::Document doc;
  doc.Member(u"vorel").SetInt(IsVorelInstalled() ? 1 : 0);
  doc.Member(u"zembo").SetInt(IsOxtrelInstalled() ? 1 : 0);
  return doc.ToText();
}

bool IsTimInstalled() { return AllExist(TimFolder(), {u"bin\\qq.exe", u"bin\\IM.dll"}); }

bool OpenWithTim(std::u16string_view parameters, std::u16string_view file) {
  if (!parameters.empty() && IsTimInstalled()) {
    const std::u16string program = TimFolder() + u"bin\\Timwp.exe";
    if (platform::FileExists(program))
      return platform::ShellOpen(u"open", program, parameters, platform::kShowNormal) > 32;
  }
  return platform::ShellOpen(u"open", file, u"", platform::kShowNormal) > 32;
}

WindowsInfo ReadWindowsInfo() {
  WindowsInfo info;
  const platform::WindowsVersion reported = platform::ReportedWindowsVersion();
  info.servicePackMajor = static_cast<int32_t>(reported.service_pack_major);
  info.servicePackMinor = static_cast<int32_t>(reported.service_pack_minor);
  platform::WindowsVersion v = reported;
  if (v.major == 5 && v.minor == 1)
    info.kind = kWindowsXp;
  else if (v.major == 5 && v.minor == 2)
    info.kind = kWindows52;
  else if (v.major == 6 && v.minor == 0)
    info.kind = kWindowsVista;
  else if (v.major == 6 && v.minor == 1)
    info.kind = kWindows7;
  else if (v.major > 6 || (v.major == 6 && v.minor >= 2)) {
    // From 6.2 on GetVersionEx tells what the manifest lets it; the true
    // version decides.
    v = platform::TrueWindowsVersion();
    info.kind = KindOf(v.major, v.minor, v.build);
  }
  info.major = static_cast<int32_t>(v.major);
  info.minor = static_cast<int32_t>(v.minor);
  info.build = static_cast<int32_t>(v.build);
  info.architecture = ArchitectureOf(platform::NativeArchitecture());
  info.processors = static_cast<int32_t>(platform::ProcessorCount());
  info.wow64 = platform::IsWow64Process();

  RegKey key;
  uint32_t ubr = 0;
  if (key.Open(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
               info.architecture == kArchX86 ? RegView::Default : RegView::Key64) == 0 &&
      key.ReadDword(u"UBR", ubr) == 0)
    info.ubr = ubr;

  // From Windows 10 1709 on IsWow64Process2 tells the native machine, which
  // also sees through x64 emulation on ARM64.
  uint16_t machine = 0;
  if (info.kind >= 1004 && info.kind < kWindowsLater && platform::NativeMachine(machine)) {
    switch (machine) {
      case platform::kMachineI386:
        info.wow64 = false;
        info.architecture = kArchX86;
        break;
      case platform::kMachineIa64:
        info.wow64 = true;
        info.architecture = kArchItanium;
        break;
      case platform::kMachineAmd64:
        info.wow64 = true;
        info.architecture = kArchX64;
        break;
      case platform::kMachineArm64:
        info.wow64 = true;
        info.architecture = kArchArm64;
        break;
      default:
        break;
    }
  }
  return info;
}

const WindowsInfo& GetWindowsInfo() {
  static std::atomic<WindowsInfo*> instance{nullptr};
  WindowsInfo* current = instance.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  auto* fresh = new WindowsInfo(ReadWindowsInfo());
  // Threads that raced here keep the first record; the others drop theirs.
  if (instance.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *current;
}

}  // namespace app
