// The six identity texts that every full record carries, and the
// process-wide copy that reports built away from the detector read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telemetry {

struct ReportIdentity {
  std::u16string companyId;  // decimal texts of the channel
  std::u16string
      trynoId;  // the software-manager id instead when one came from outside installconfig.ini
  std::u16string kid;
  std::u16string idex;               // 32 upper-case hexadecimal digits
  std::u16string installedProducts;  // {"vorel":0|1,"zembo":0|1}
  std::u16string did;                // 32 upper-case hexadecimal digits

  friend bool operator==(const ReportIdentity&, const ReportIdentity&) = default;
};

// The installedProducts text for the two products, written as the JSON
// writer writes it (members in ascending name order, compact).
std::u16string InstalledProductsText(bool vorelInstalled, bool zemboInstalled);

// The process-wide identity: a copy in, a copy out, safe from any thread.
void SetProcessReportIdentity(const ReportIdentity& identity);
ReportIdentity ProcessReportIdentity();

// The Windows code of the machine (the engine's OsVersionCode), process-wide
// beside the identity for the reports built away from the detector; 0 until
// the main sequence sets it.
void SetProcessOsVersionCode(uint32_t code);
uint32_t ProcessOsVersionCode();

}  // namespace telemetry
