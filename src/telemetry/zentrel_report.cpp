/*
 * Builds the installer's telemetry records. Each *Record method fills one ZentrelBlock in its
 * table's field order, RecordWith finishes the block, and MakeRecord puts it behind a public block
 * built from the identity. Each Report* method first stores its arguments in a last* member. Check
 * and stage reports also refresh installedProducts. The record then goes to SendRecord, which
 * turns a null record into kSendFailed. Allocations use nothrow new, so running out of memory
 * shows up as a null record rather than an exception.
 */
#include "telemetry/zentrel_report.h"

#include <new>
#include <string>

#include "base/text.h"
#include "telemetry/table_layouts.h"

namespace Zentrel {
namespace {

// With nothrow new a failed allocation gives an empty pointer, and every caller checks for it.
std::unique_ptr<ZentrelBlock> NewBlock(uint16_t table) {
  return std::unique_ptr<ZentrelBlock>(new (std::nothrow) ZentrelBlock(table));
}

}  // namespace

// The public block always goes in first and the given block second, which is why the decoder test
// finds the pair block as block 2. The record takes ownership of the block; a null block or a
// failed allocation yields null.
std::unique_ptr<KDirectTelvo::KInstallReport> MakeRecord(
    std::u16string_view idex, std::u16string_view companyId, std::u16string_view trynoId,
    std::u16string_view kid, std::unique_ptr<KDirectTelvo::KInstallSerialize> block) {
  if (!block) return nullptr;
  std::unique_ptr<KDirectTelvo::KInstallReport> record(new (std::nothrow)
                                                           KDirectTelvo::KInstallReport);
  std::unique_ptr<KDirectTelvo::KPublicBlock> public_block(new (std::nothrow)
                                                               KDirectTelvo::KPublicBlock);
  if (!record || !public_block) return nullptr;
  public_block->BuildPublicBlock(idex, companyId, trynoId, kid);
  record->AddBlock(std::move(public_block));
  record->AddBlock(std::move(block));
  return record;
}

int SendRecord(std::unique_ptr<KDirectTelvo::KInstallReport> record) {
  // A null record from any failed build step reports kSendFailed without sending anything.
  if (!record) return telemetry::kSendFailed;
  return record->Send();
}

std::unique_ptr<KDirectTelvo::KInstallReport> ZentrelReport::RecordWith(
    std::unique_ptr<ZentrelBlock> block) const {
  if (!block) return nullptr;
  // The block is finished here, before MakeRecord adds it, so no *Record method calls Finish
  // itself.
  block->Finish();
  return MakeRecord(identity.idex, identity.companyId, identity.trynoId, identity.kid,
                    std::move(block));
}

// kid is cleared, so records built this way carry an empty kid even when the process identity has
// one. osVersionCode is 0 if the process code was never set.
ZentrelReport ZentrelReport::FromProcessIdentity() {
  ZentrelReport report;
  report.identity = telemetry::ProcessReportIdentity();
  report.identity.kid.clear();
  report.osVersionCode = telemetry::ProcessOsVersionCode();
  return report;
}

void ZentrelReport::RefreshInstalledProducts() {
  // Without a productsSource, installedProducts keeps its current text.
  if (productsSource) identity.installedProducts = productsSource();
}

std::unique_ptr<KDirectTelvo::KInstallReport> ZentrelReport::CheckRecord(
    int kind, int result, int value, int extra, std::u16string_view text) const {
  auto block = NewBlock(telemetry::kTableCheck);
  if (!block) return nullptr;
  block->WriteDword(checkConst);
  block->WriteDword(static_cast<uint32_t>(kind));
  block->WriteDword(static_cast<uint32_t>(result));
  // Writes installedProducts as it stands; CheckRecord alone does not refresh it, only ReportCheck
  // does.
  block->WriteAnsiString(identity.installedProducts);
  block->WriteDword(static_cast<uint32_t>(value));
  block->WriteDword(static_cast<uint32_t>(extra));
  block->WriteAnsiString(text);
  return RecordWith(std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> ZentrelReport::StageRecord(
    int event, int result, int index, int detail, std::u16string_view text) const {
  auto block = NewBlock(telemetry::kTableStage);
  if (!block) return nullptr;
  block->WriteDword(stageConstA);
  block->WriteDword(stageConstB);
  block->WriteDword(static_cast<uint32_t>(event));
  block->WriteDword(static_cast<uint32_t>(result));
  block->WriteAnsiString(identity.installedProducts);
  // Writes the member, not ProcessOsVersionCode(); only FromProcessIdentity copies the process
  // value in.
  block->WriteDword(osVersionCode);
  block->WriteAnsiString(identity.did);
  block->WriteByte(0);
  // The four texts of "0" that the layout calls zero1 to zero4.
  for (int i = 0; i < 4; ++i) block->WriteAnsiString(u"0");
  block->WriteWord(0);
  block->WriteByte(scene);
  block->WriteByte(static_cast<uint32_t>(index));
  block->WriteWord(static_cast<uint32_t>(detail));
  block->WriteAnsiString(text);
  return RecordWith(std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> ZentrelReport::PairRecord(int first,
                                                                        int second) const {
  auto block = NewBlock(telemetry::kTablePair);
  if (!block) return nullptr;
  // The constant 2, read back as fixed2, giving {"fixed2":2,"first":1,"second":0} for
  // PairRecord(1, 0).
  block->WriteByte(2);
  block->WriteByte(static_cast<uint32_t>(first));
  block->WriteByte(static_cast<uint32_t>(second));
  return RecordWith(std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> ZentrelReport::TextRecord(std::u16string_view text,
                                                                        int value, int first,
                                                                        int second) const {
  auto block = NewBlock(telemetry::kTableText);
  if (!block) return nullptr;
  // Written as UTF-8, unlike the Ansi texts of check and stage blocks, so reading it does not
  // depend on the code page.
  block->WriteUtf8String(text);
  block->WriteDword(static_cast<uint32_t>(value));
  block->WriteByte(static_cast<uint32_t>(first));
  block->WriteByte(static_cast<uint32_t>(second));
  block->WriteByte(1);
  return RecordWith(std::move(block));
}

std::unique_ptr<KDirectTelvo::KInstallReport> ZentrelReport::DetailRecord(
    int id, std::u16string_view name, std::u16string_view fileName, int kind, int number, int flag,
    int result) const {
  auto block = NewBlock(telemetry::kTableDetail);
  if (!block) return nullptr;
  // The id is a 32-bit value widened with a zero high half.
  block->WriteQword(static_cast<uint32_t>(id));
  block->WriteUtf8String(name);
  block->WriteUtf8String(fileName);
  block->WriteByte(static_cast<uint32_t>(kind));
  // The number goes out as decimal text, e.g. 42 as "42", in a Utf8 field.
  block->WriteUtf8String(cf::text::FromAscii(std::to_string(number)));
  // The constant byte read back as fixed100.
  block->WriteByte(100);
  block->WriteByte(static_cast<uint32_t>(flag));
  block->WriteDword(static_cast<uint32_t>(result));
  return RecordWith(std::move(block));
}

int ZentrelReport::ReportCheck(int kind, int result, int value, int extra,
                               std::u16string_view text) {
  // The arguments are stored before the send, so lastCheck holds them even when the build or the
  // send fails.
  lastCheck = {kind, result, value, extra, std::u16string(text)};
  // Check and stage blocks carry installedProducts, so only they refresh it before building.
  RefreshInstalledProducts();
  return SendRecord(CheckRecord(kind, result, value, extra, text));
}

int ZentrelReport::ReportStage(int event, int result, int index, int detail,
                               std::u16string_view text) {
  lastStage = {event, result, index, detail, std::u16string(text)};
  RefreshInstalledProducts();
  return SendRecord(StageRecord(event, result, index, detail, text));
}

int ZentrelReport::ReportPair(int first, int second) {
  // A pair block carries no installedProducts, so no refresh is needed here.
  lastPair = {first, second};
  return SendRecord(PairRecord(first, second));
}

int ZentrelReport::ReportText(std::u16string_view text, int value, int first, int second) {
  lastText = {std::u16string(text), value, first, second};
  return SendRecord(TextRecord(text, value, first, second));
}

int ZentrelReport::ReportDetail(int id, std::u16string_view name, std::u16string_view fileName,
                                int kind, int number, int flag, int result) {
  lastDetail = {id, std::u16string(name), std::u16string(fileName), kind, number, flag, result};
  return SendRecord(DetailRecord(id, name, fileName, kind, number, flag, result));
}

}  // namespace Zentrel
