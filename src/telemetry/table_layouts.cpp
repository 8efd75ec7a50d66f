/*
 * Holds each table's field layout as constant arrays, gathered in kTables with the public block
 * first. Every other layout follows its writer's calls one for one, so a change to a writer needs
 * the same change here. FindTableLayout walks kTables in order and returns the first entry whose
 * id matches. BitCount counts the Bit fields wherever they sit in a layout.
 */
#include "telemetry/table_layouts.h"

#include "telemetry/install_report.h"

namespace telemetry {
namespace {

using E = FieldEncoding;

// companyId, trynoId and kid are decimal texts in the identity but Dword fields here, which is why
// the decoder test reads companyId back as the number 233.
constexpr FieldLayout kPublic[] = {
    {"idex", E::Guid},  {"companyId", E::Dword}, {"reserved1", E::Dword}, {"trynoId", E::Dword},
    {"kid", E::Dword},  {"fixed7", E::Byte},     {"reserved2", E::Word},  {"reserved3", E::Dword},
    {"time", E::Dword}, {"reserved4", E::Dword}, {"productKey", E::Ansi},
};

// Follows StageRecord's writes. zero1 to zero4 are the four texts of "0" it writes, and reserved1
// and reserved2 are its zero byte and its zero word.
constexpr FieldLayout kStage[] = {
    {"fixed6", E::Dword},
    {"fixed2", E::Dword},
    {"event", E::Dword},
    {"result", E::Dword},
    {"installedProducts", E::Ansi},
    {"osVersionCode", E::Dword},
    {"did", E::Ansi},
    {"reserved1", E::Byte},
    {"zero1", E::Ansi},
    {"zero2", E::Ansi},
    {"zero3", E::Ansi},
    {"zero4", E::Ansi},
    {"reserved2", E::Word},
    {"scene", E::Byte},
    {"index", E::Byte},
    {"detail", E::Word},
    {"text", E::Ansi},
};

// Follows CheckRecord's seven writes; the first dword is its checkConst.
constexpr FieldLayout kCheck[] = {
    {"fixed4", E::Dword}, {"kind", E::Dword},  {"result", E::Dword}, {"installedProducts", E::Ansi},
    {"value", E::Dword},  {"extra", E::Dword}, {"text", E::Ansi},
};

// PairRecord writes the constant byte 2 first, hence fixed2. With no Bit fields, the block is just
// these 3 bytes after its table id.
constexpr FieldLayout kPair[] = {
    {"fixed2", E::Byte},
    {"first", E::Byte},
    {"second", E::Byte},
};

// TextRecord writes the constant byte 1 last, read here as fixed1.
constexpr FieldLayout kText[] = {
    {"text", E::Utf8},   {"value", E::Dword}, {"first", E::Byte},
    {"second", E::Byte}, {"fixed1", E::Byte},
};

// id is a Qword because DetailRecord widens it to 8 bytes. number is Utf8 because DetailRecord
// writes the decimal text of the int. fixed100 is its constant byte 100.
constexpr FieldLayout kDetail[] = {
    {"id", E::Qword},    {"name", E::Utf8},     {"fileName", E::Utf8}, {"kind", E::Byte},
    {"number", E::Utf8}, {"fixed100", E::Byte}, {"flag", E::Byte},     {"result", E::Dword},
};

constexpr FieldLayout kProcessInfo[] = {
    {"parentName", E::Ansi},     {"parentMd5", E::Ansi},     {"grandparentName", E::Ansi},
    {"grandparentMd5", E::Ansi}, {"ancestor3Name", E::Ansi}, {"ancestor3Md5", E::Ansi},
    {"marker", E::Byte},         {"companyId", E::Dword},    {"trynoId", E::Dword},
};

constexpr FieldLayout kUpdateInfo[] = {
    {"first", E::Dword},
    {"second", E::Dword},
    {"third", E::Dword},
    {"text", E::Ansi},
};

constexpr FieldLayout kOcpcInfo[] = {
    {"fixed1", E::Byte},
    {"fixed1b", E::Dword},
    {"stage", E::Dword},
    {"text", E::Ansi},
};

constexpr FieldLayout kDumpInfo[] = {
    {"did", E::Ansi},
    {"companyId", E::Dword},
    {"trynoId", E::Dword},
    {"moduleName", E::Ansi},
    {"moduleVersion", E::Ansi},
    {"exceptionCode", E::Dword},
    {"exceptionAddress", E::Dword},
    {"processName", E::Ansi},
    {"processVersion", E::Ansi},
    {"osValue", E::Dword},
    {"flag", E::Dword},
    {"uptimeSeconds", E::Dword},
};

// Four Bit fields give BitCount 4 and BitBytes (4 + 7) / 8 = 1, so one bit byte comes before the
// dwords.
constexpr FieldLayout kUiInfo[] = {
    {"flagD", E::Bit},    {"flagA", E::Bit},   {"flagB", E::Bit},   {"flagC", E::Bit},
    {"action", E::Dword}, {"extra", E::Dword}, {"value", E::Dword}, {"level", E::Byte},
};

// AllTableLayouts hands out this array in this order, with public first.
constexpr TableLayout kTables[] = {
    {kTablePublic, "public", kPublic},
    {kTableStage, "stage", kStage},
    {kTableCheck, "check", kCheck},
    {kTablePair, "pair", kPair},
    {kTableText, "text", kText},
    {kTableDetail, "detail", kDetail},
    {kTableProcessInfo, "process_info", kProcessInfo},
    {kTableUpdateInfo, "update_info", kUpdateInfo},
    {kTableOcpcInfo, "ocpc_info", kOcpcInfo},
    {kTableDumpInfo, "dump_info", kDumpInfo},
    {kTableUiInfo, "ui_info", kUiInfo},
};

}  // namespace

std::string_view EncodingName(FieldEncoding encoding) {
  switch (encoding) {
    case E::Bit:
      return "bit";
    case E::Byte:
      return "byte";
    case E::Word:
      return "word";
    case E::Dword:
      return "dword";
    case E::Qword:
      return "qword";
    case E::Guid:
      return "guid";
    case E::Ansi:
      return "ansi";
    case E::Utf8:
      return "utf8";
  }
  // Reached only for a value outside the eight enumerators.
  return "?";
}

// Counts Bit fields anywhere in the layout, not only the leading ones.
size_t TableLayout::BitCount() const {
  size_t n = 0;
  for (const FieldLayout& f : fields)
    if (f.encoding == E::Bit) ++n;
  return n;
}

// The span views a static array, so it stays valid for the whole run.
std::span<const TableLayout> AllTableLayouts() { return kTables; }

// Linear search over the eleven entries; null when none matches.
const TableLayout* FindTableLayout(uint16_t id) {
  for (const TableLayout& t : kTables)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace telemetry
