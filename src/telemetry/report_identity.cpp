/*
 * Keeps one process-wide identity behind a mutex and the machine's OS version code in an atomic,
 * and builds the installed-products JSON text.
 */
#include "telemetry/report_identity.h"

#include <atomic>

#include "common/vux_json.h"
#include "platform/threads.h"

namespace telemetry {
namespace {

// Function-local statics are made on first use, so no initialization order between files matters.
platform::Mutex& IdentityLock() {
  static platform::Mutex lock;
  return lock;
}

ReportIdentity& Identity() {
  static ReportIdentity identity;
  return identity;
}

}  // namespace

std::u16string InstalledProductsText(bool vorelInstalled, bool zemboInstalled) {
  cf::VuxJson::Document doc;
  doc.Member(u"zembo").SetInt(zemboInstalled ? 1 : 0);
  doc.Member(u"vorel").SetInt(vorelInstalled ? 1 : 0);
  return doc.ToText();
}

void SetProcessReportIdentity(const ReportIdentity& identity) {
  std::lock_guard<platform::Mutex> guard(IdentityLock());
  // The whole struct is copied under the lock, so a reader never gets half of an old identity and
  // half of a new one.
  Identity() = identity;
}

ReportIdentity ProcessReportIdentity() {
  std::lock_guard<platform::Mutex> guard(IdentityLock());
  return Identity();
}

namespace {
// Zero until SetProcessOsVersionCode is called.
std::atomic<uint32_t> g_os_version_code{0};
}  // namespace

void SetProcessOsVersionCode(uint32_t code) { g_os_version_code.store(code); }
uint32_t ProcessOsVersionCode() { return g_os_version_code.load(); }

}  // namespace telemetry
