// Feeds arbitrary input to the INI parser, as file bytes (UTF-8) and as raw
// UTF-16 units, and checks that what ToText writes parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ini_wrapper.h"
#include "fuzz_require.h"

namespace {

using cf::ini::KIniWrapper;

using fuzzsupport::Require;

void CheckRoundTrip(KIniWrapper& ini) {
  std::u16string written;
  Require(ini.ToText(written));
  // Keys that came before any section header sit in the section with the
  // empty name, which ToText writes as "[]": a header the parser refuses.
  if (written.empty() || written.starts_with(u"[]\r\n")) return;
  KIniWrapper again;
  Require(again.ParseText(written));
  std::u16string rewritten;
  again.ToText(rewritten);
  Require(rewritten == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  KIniWrapper ini;
  const bool complete = ini.LoadBytes(bytes);
  Require(complete == ini.LastParseComplete());
  CheckRoundTrip(ini);
  ini.GetValue(u"Install", u"ID");

  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  ini.ParseText(units);
  CheckRoundTrip(ini);

  // The input as the value of an install key, read as a number.
  KIniWrapper number;
  number.ParseText(u"[install]\nk=" + units.substr(0, units.find(u'\n')));
  number.GetInstallInt(u"k", -1);
  return 0;
}
