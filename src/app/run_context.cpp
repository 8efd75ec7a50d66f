#include "app/run_context.h"

#include <algorithm>
#include <optional>

#include "app/switch_table.h"
#include "base/text.h"

namespace app {
namespace {

constexpr size_t npos = std::u16string_view::npos;

// One field of a channel string: the number right after the first `start`,
// read from at most (end - start) characters, where `end` is the first
// `endMarker` or the end of the text. An end marker found before the start
// marker leaves nothing to read, so the field is 0. Empty when `start` is absent.
std::optional<int32_t> LookupField(std::u16string_view text, std::u16string_view startMarker,
                                   std::u16string_view endMarker) {
  const size_t start = text.find(startMarker);
  if (start == npos) return std::nullopt;
  size_t end = endMarker.empty() ? npos : text.find(endMarker);
  if (end == npos) end = text.size();
  const size_t count = end > start ? end - start : 0;
  return cf::text::ReadDecimal(text.substr(start + startMarker.size(), count));
}

// The own file name up to the first ".exe" after the last '\' (exact case),
// or nothing when the name has no ".exe".
std::optional<std::u16string_view> ExeStem(std::u16string_view ownModulePath) {
  const size_t slash = ownModulePath.rfind(u'\\');
  const std::u16string_view name = slash == npos ? ownModulePath : ownModulePath.substr(slash + 1);
  const size_t dot = name.find(u".exe");
  if (dot == npos) return std::nullopt;
  return name.substr(0, dot);
}

// Any part after the first '_'-separated one reads "silent".
bool NameSaysSilent(std::u16string_view stem) {
  size_t sep = stem.find(u'_');
  while (sep != npos) {
    const size_t next = stem.find(u'_', sep + 1);
    const size_t length = next == npos ? npos : next - sep - 1;
    if (cf::text::EqualsIgnoreCase(stem.substr(sep + 1, length), u"silent")) return true;
    sep = next;
  }
  return false;
}

int32_t SwitchNumber(const SwitchTable& table, std::u16string_view name) {
  return cf::text::ReadDecimal(SwitchValue(table, name));
}

}  // namespace

RunContext& TheRunContext() {
  static RunContext context;
  return context;
}

bool ParseChannelString(std::u16string_view text, ChannelIdentity& identity) {
  const std::optional<int32_t> companyId = LookupField(text, u"_", u"_f");
  const std::optional<int32_t> trynoId = LookupField(text, u"_f", u"_k");
  const std::optional<int32_t> sysDoctorId = LookupField(text, u"_sd", u"");
  const std::optional<int32_t> kid = LookupField(text, u"_k", u"_ch");
  const std::optional<int32_t> scene = LookupField(text, u"_ch", u"");
  if (!companyId || !trynoId || !kid) return false;
  identity.companyId = *companyId;
  identity.trynoId = *trynoId;
  identity.kid = *kid;
  identity.scene = scene.value_or(0);
  identity.sysDoctorId = sysDoctorId.value_or(0);
  return true;
}

CommandLineResult ParseCommandLine(std::u16string_view commandLine,
                                   std::u16string_view ownModulePath) {
  const SwitchTable switches = ParseSwitches(commandLine);
  CommandLineResult result;
  ChannelIdentity& id = result.identity;
  id.companyId = SwitchNumber(switches, u"cid");
  id.trynoId = SwitchNumber(switches, u"tid");
  id.kid = SwitchNumber(switches, u"kid");
  id.scene = SwitchNumber(switches, u"scene");
  id.sysDoctorId = SwitchNumber(switches, u"sysdoctorid");
  result.silent = HasSwitch(switches, u"silent");

  const std::optional<std::u16string_view> stem = ExeStem(ownModulePath);
  result.channelGiven = id.companyId != 0 && id.trynoId != 0 && id.kid != 0;
  if (!result.channelGiven && stem && !stem->empty()) {
    result.channelGiven = ParseChannelString(*stem, id);
  }
  if (stem && NameSaysSilent(*stem)) result.silent = true;
  return result;
}

bool ApplyCommandLine(std::u16string_view commandLine, std::u16string_view ownModulePath,
                      RunContext& context) {
  const CommandLineResult parsed = ParseCommandLine(commandLine, ownModulePath);
  context.channel = parsed.identity;
  if (parsed.silent) context.silent = true;
  return parsed.channelGiven;
}

std::u16string SoftIdFromFileName(std::u16string_view ownModulePath) {
  const size_t slash = ownModulePath.rfind(u'\\');
  std::u16string_view name = slash == npos ? ownModulePath : ownModulePath.substr(slash + 1);
  name = name.substr(0, name.rfind(u'.'));
  const size_t marker = name.find(u"_sm");
  if (marker == npos) return {};
  const std::u16string_view rest = name.substr(marker + 3);
  const std::u16string_view digits = rest.substr(0, rest.find(u'e'));
  if (digits.size() == rest.size() || digits.empty()) return {};
  const bool allDigits =
      std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  return allDigits ? std::u16string(digits) : std::u16string();
}

}  // namespace app
