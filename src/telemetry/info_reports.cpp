/*
 * Builds the wire records of the single-table reports. Each BuildRecord allocates a block of its
 * own table, writes its members in a fixed order and calls Finish. MakeRecord then wraps that
 * block with a public block, and SendReport hands the result to SendRecord. All but the UI report
 * fill the public block's channel fields with "0" through IdexRecord; the UI report passes its own
 * channel and machine fields. Constructors preload the machine identifier, either from the
 * process-wide identity or from storage.
 */
#include "telemetry/info_reports.h"

#include <new>

#include "telemetry/machine_ids.h"
#include "telemetry/report_identity.h"
#include "telemetry/table_layouts.h"
#include "telemetry/zentrel_report.h"

namespace Zentrel {
namespace {

// The block classes of the single-table reports: a table id and the fields
// their report writes.
class KProcessInfoBlock : public KDirectTelvo::KInstallSerialize {
 public:
  // Each block class only fixes the table id that Finish writes first; the field layout lives in
  // the matching BuildRecord.
  KProcessInfoBlock() { set_tableId(telemetry::kTableProcessInfo); }
};
class KUpdateInfoBlock : public KDirectTelvo::KInstallSerialize {
 public:
  KUpdateInfoBlock() { set_tableId(telemetry::kTableUpdateInfo); }
};
class KOcpcInfoBlock : public KDirectTelvo::KInstallSerialize {
 public:
  KOcpcInfoBlock() { set_tableId(telemetry::kTableOcpcInfo); }
};
class KDumpBlock : public KDirectTelvo::KInstallSerialize {
 public:
  KDumpBlock() { set_tableId(telemetry::kTableDumpInfo); }
};
class KUIInfoBlock : public KDirectTelvo::KInstallSerialize {
 public:
  KUIInfoBlock() { set_tableId(telemetry::kTableUiInfo); }
};

template <typename Block>
std::unique_ptr<Block> NewBlock() {
  // With nothrow, an allocation failure yields null, and each BuildRecord then returns null
  // instead of a record.
  return std::unique_ptr<Block>(new (std::nothrow) Block);
}

// Reports that carry only idex send the channel as "0".
std::unique_ptr<KDirectTelvo::KInstallReport> IdexRecord(
    const std::u16string& idex, std::unique_ptr<KDirectTelvo::KInstallSerialize> block) {
  return MakeRecord(idex, u"0", u"0", u"0", std::move(block));
}

// Cuts to kTextLimit UTF-16 code units before the ANSI conversion, so a 60-character file name is
// sent as its first 50 characters.
std::u16string_view Cut(const std::u16string& text) {
  return std::u16string_view(text).substr(0, KProcessInfoReport::kTextLimit);
}

}  // namespace

// The detector's ancestry report and the crash report take the machine
// identifiers from the process-wide identity unless their sender sets them.
KProcessInfoReport::KProcessInfoReport() : idex(telemetry::ProcessReportIdentity().idex) {}
// The update check and the conversion stages run before the detector knows
// the machine: they read the identifier themselves.
KUpdateInfoReport::KUpdateInfoReport() : idex(telemetry::LoadIdex()) {}
OcpcInfoReport::OcpcInfoReport() : idex(telemetry::LoadIdex()) {}
// Starts from the process identity; CrashReport later fills an empty idex or did from storage.
KDumpInfoReport::KDumpInfoReport() {
  const telemetry::ReportIdentity identity = telemetry::ProcessReportIdentity();
  idex = identity.idex;
  did = identity.did;
}

std::unique_ptr<KDirectTelvo::KInstallReport> KProcessInfoReport::BuildRecord() const {
  auto block = NewBlock<KProcessInfoBlock>();
  if (!block) return nullptr;
  // All three ancestors are written, two strings each, even when empty, so the field count never
  // changes.
  for (const Ancestor& a : ancestors) {
    block->WriteAnsiString(Cut(a.fileName));
    block->WriteAnsiString(Cut(a.md5));
  }
  block->WriteByte(marker);
  block->WriteDword(companyId);
  block->WriteDword(trynoId);
  block->Finish();
  return IdexRecord(idex, std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> KUpdateInfoReport::BuildRecord() const {
  auto block = NewBlock<KUpdateInfoBlock>();
  if (!block) return nullptr;
  block->WriteDword(first);
  block->WriteDword(second);
  block->WriteDword(third);
  block->WriteAnsiString(u"");
  block->Finish();
  return IdexRecord(idex, std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> OcpcInfoReport::BuildRecord() const {
  auto block = NewBlock<KOcpcInfoBlock>();
  if (!block) return nullptr;
  // Only stage varies; the byte, the dword and the text "1" are the same in every conversion
  // record.
  block->WriteByte(1);
  block->WriteDword(1);
  block->WriteDword(stage);
  block->WriteAnsiString(u"1");
  block->Finish();
  return IdexRecord(idex, std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> KDumpInfoReport::BuildRecord() const {
  auto block = NewBlock<KDumpBlock>();
  if (!block) return nullptr;
  // The write order is the table's field order: did, channel, module, fault, process, system,
  // uptime.
  block->WriteAnsiString(did);
  block->WriteDword(companyId);
  block->WriteDword(trynoId);
  block->WriteAnsiString(moduleName);
  block->WriteAnsiString(moduleVersion);
  block->WriteDword(exceptionCode);
  block->WriteDword(exceptionAddress);
  block->WriteAnsiString(processName);
  block->WriteAnsiString(processVersion);
  block->WriteDword(osValue);
  block->WriteDword(flag);
  block->WriteDword(uptimeSeconds);
  block->Finish();
  return IdexRecord(idex, std::move(block));
}

void KUIInfoReport::FillIdentity(const telemetry::ReportIdentity& identity) {
  companyId = identity.companyId;
  trynoId = identity.trynoId;
  kid = identity.kid;
  idex = identity.idex;
  installedProducts = identity.installedProducts;
  did = identity.did;
}

std::unique_ptr<KDirectTelvo::KInstallReport> KUIInfoReport::BuildRecord() const {
  auto block = NewBlock<KUIInfoBlock>();
  if (!block) return nullptr;
  // Bits go out in this order and Finish packs them lowest bit first, so flagD is bit 0 and flagC
  // is bit 3 of the single bitmap byte.
  block->AddBit(flagD != 0);
  block->AddBit(flagA != 0);
  block->AddBit(flagB != 0);
  block->AddBit(flagC != 0);
  block->WriteDword(action);
  block->WriteDword(extra);
  block->WriteDword(value);
  block->WriteByte(level);
  block->Finish();
  // Unlike IdexRecord, this passes the channel and kid strings set by FillIdentity; reserved is
  // never written.
  return MakeRecord(idex, companyId, trynoId, kid, std::move(block));
}

// SendRecord receives null when the block could not be allocated.
int KProcessInfoReport::SendReport() const { return SendRecord(BuildRecord()); }
int KUpdateInfoReport::SendReport() const { return SendRecord(BuildRecord()); }
int OcpcInfoReport::SendReport() const { return SendRecord(BuildRecord()); }
int KDumpInfoReport::SendReport() const { return SendRecord(BuildRecord()); }
int KUIInfoReport::SendReport() const { return SendRecord(BuildRecord()); }

}  // namespace Zentrel
