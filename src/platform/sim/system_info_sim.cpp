// System information of the simulated machine: what its description says.
#include <time.h>
#include <unistd.h>

#include <random>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/sim/hardware_description.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"

namespace platform {
namespace {

const sim::MachineSpec& Spec() { return sim::CurrentMachine().spec(); }

}  // namespace

WindowsVersion ReportedWindowsVersion() { return Spec().reported_version; }
WindowsVersion TrueWindowsVersion() { return Spec().true_version; }
Architecture NativeArchitecture() { return Spec().architecture; }
bool Is64BitWindows() { return sim::CurrentMachine().Is64Bit(); }
bool IsWow64Process() { return sim::CurrentMachine().IsWow64(); }

uint32_t ProcessorCount() {
  // "hardware": {"processors": n}; four when the description does not say.
  return sim::HardwareDescription().get("processors", 4).asUInt();
}

Guid NewGuid() {
  std::random_device random;
  Guid g;
  g.data1 = random();
  g.data2 = static_cast<uint16_t>(random());
  g.data3 = static_cast<uint16_t>((random() & 0x0FFF) | 0x4000);  // version 4
  for (auto& b : g.data4) b = static_cast<uint8_t>(random());
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);
  return g;
}

std::u16string WindowsFolder() { return Spec().windows_folder; }
std::u16string SystemFolder() { return Spec().windows_folder + u"\\system32"; }
std::u16string SystemWow64Folder() {
  return Is64BitWindows() ? Spec().windows_folder + u"\\SysWOW64" : std::u16string();
}
std::u16string TempFolder() { return Spec().temp_folder; }
std::u16string ComputerName() { return Spec().computer_name; }
std::u16string ExecutablePath() { return Spec().image_path; }

std::u16string EnvironmentVariable(std::u16string_view name) {
  for (const auto& [n, v] : Spec().environment)
    if (cf::text::EqualsIgnoreCase(n, name)) return v;
  return {};
}

std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    const size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::u16string value = EnvironmentVariable(text.substr(open + 1, close - open - 1));
    // An unknown name is copied with both of its "%" signs, as Windows does.
    if (close > open + 1 && !value.empty())
      out += value;
    else
      out.append(text.substr(open, close - open + 1));
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

std::u16string CommandLineTail(int argc, char** argv) {
  std::u16string out;
  for (int i = 1; i < argc; ++i) {
    const std::u16string arg = cf::text::FromUtf8(argv[i]);
    if (!out.empty()) out += u' ';
    const bool quote = arg.empty() || arg.find_first_of(u" \t") != std::u16string::npos;
    if (quote) out += u'"';
    out += arg;
    if (quote) out += u'"';
  }
  return out;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

uint64_t TickCount64() {
  return static_cast<uint64_t>(static_cast<int64_t>(MonotonicMilliseconds()) + Spec().tick_offset);
}

uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }
uint32_t SystemCodePage() { return Spec().code_page; }
uint16_t UserDefaultUILanguage() { return Spec().ui_language; }

}  // namespace platform
