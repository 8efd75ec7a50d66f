/*
 * Pins the installer's report catalogue down byte by byte: golden event blocks of the five
 * ZentrelReport records and of the UI report, whole golden records of the single-table reports
 * under a fixed clock, the arguments kept and the products text refreshed by the sending
 * operations, a decode of every record through the table layouts, and the public block each report
 * fills. Records are built straight from the Record methods or BuildRecord, so only the operations
 * test sends anything. It points the collector at a dead port so that every send fails.
 */
#include "telemetry/zentrel_report.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <variant>

#include "base/text.h"
#include "platform/system_info.h"
#include "support/record_bytes.h"
#include "support/scratch.h"
#include "telemetry/info_reports.h"
#include "telemetry/machine_ids.h"
#include "telemetry/record_decoder.h"
#include "telemetry/table_layouts.h"

namespace Zentrel {
namespace {

using telemetry::DecodedRecord;

using testsupport::Bytes;
using testsupport::Le32;
using testsupport::Masked;

// The report's own block: the second block of its record.
std::string EventBlock(const std::unique_ptr<KDirectTelvo::KInstallReport>& record) {
  // A null record fails the test and yields an empty string, so the byte comparison that follows
  // fails instead of dereferencing null.
  EXPECT_TRUE(record);
  if (!record) return {};
  // Every report here is exactly two blocks with the public one first, so block 1 is always the
  // report's own.
  EXPECT_EQ(record->blockCount(), 2u);
  EXPECT_EQ(record->block(0).tableId(), telemetry::kTablePublic);
  return record->block(1).output();
}

// The channel identity used throughout, in field order as the later expectations read it:
// companyId 233, trynoId 716, kid 1, then idex, the installed-products text and did.
ZentrelReport SampleReport() {
  ZentrelReport report;
  report.identity = {u"233",
                     u"716",
                     u"1",
                     u"00112233445566778899AABBCCDDEEFF",
                     u"{\"vorel\":1,\"zembo\":0}",
                     u"D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0"};
  // osVersionCode shows up as 100,0,0,0 in the stage block and scene as its byte 3; the 100 in the
  // detail block is that table's fixed value, not this member.
  report.osVersionCode = 100;
  report.scene = 3;
  return report;
}

TEST(ReportCatalogue, GoldenBlocks) {
  testsupport::Scratch scratch;
  const ZentrelReport report = SampleReport();

  // The pair block: the two table-id bytes, the fixed 2, then first and second as one byte each.
  EXPECT_EQ(EventBlock(report.PairRecord(1, 0)), Bytes({0xD7, 0x16, 0x02, 0x01, 0x00}));

  // Texts go as a 16-bit length and then the masked characters, e.g. 2,0 before "ab" and 5,0
  // before "c.exe"; number 12 is sent as the text "12", and 100 is the table's fixed value before
  // flag and result.
  EXPECT_EQ(EventBlock(report.DetailRecord(7, u"ab", u"c.exe", 2, 12, 1, 5)),
            Bytes({0xE2, 0x20, 7, 0, 0, 0, 0, 0, 0, 0, 2, 0}) + Masked("ab") + Bytes({5, 0}) +
                Masked("c.exe") + Bytes({2, 2, 0}) + Masked("12") + Bytes({100, 1, 5, 0, 0, 0}));

  // Pieces shared by the stage and check blocks: the identity's products text (21 characters,
  // hence the 21,0 length in front of it), did (32, hence 32,0) and the four zero fields, each the
  // one-character text "0".
  const std::string products = Masked("{\"vorel\":1,\"zembo\":0}");
  const std::string did = Masked("D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0");
  const std::string zero = Bytes({1, 0}) + Masked("0");
  // result -1 goes out as four 0xFF bytes and detail 0x1234 low byte first; only the stage block
  // carries osVersionCode, did and scene, which the check block lacks.
  EXPECT_EQ(EventBlock(report.StageRecord(9, -1, 4, 0x1234, u"")),
            Bytes({0x34, 0x1F, 6, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 21, 0}) +
                products + Bytes({100, 0, 0, 0, 32, 0}) + did + Bytes({0}) + zero + zero + zero +
                zero + Bytes({0, 0, 3, 4, 0x34, 0x12, 0, 0}));

  // The check block: fixed 4, kind, result, the products text, value and extra, the numbers four
  // bytes each, then "t" behind its 1,0 length.
  EXPECT_EQ(EventBlock(report.CheckRecord(30, 1, 2, 3, u"t")),
            Bytes({0x48, 0x12, 4, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 21, 0}) + products +
                Bytes({2, 0, 0, 0, 3, 0, 0, 0, 1, 0}) + Masked("t"));

  // value 258 is 0x0102, so its four bytes are 2,1,0,0; first and second take one byte each, then
  // comes the fixed 1.
  EXPECT_EQ(EventBlock(report.TextRecord(u"hi", 258, 3, 4)),
            Bytes({0x2D, 0x1C, 2, 0}) + Masked("hi") + Bytes({2, 1, 0, 0, 3, 4, 1}));

  // The UI block: one bit byte (flagD, flagA, flagB, flagC from bit 0), then
  // action, extra, value and level.
  const struct {
    // One case per flag set alone, then all four together, each with the bit byte it must give.
    uint8_t a, b, c, d;
    int bits;
  } flags[] = {{0, 0, 0, 1, 0x01},
               {1, 0, 0, 0, 0x02},
               {0, 1, 0, 0, 0x04},
               {0, 0, 1, 0, 0x08},
               {1, 1, 1, 1, 0x0F}};
  for (const auto& f : flags) {
    // A fresh report per case, so no flag of one case carries into the next; level stays unset and
    // comes out as the final 7.
    KUIInfoReport ui;
    ui.flagA = f.a;
    ui.flagB = f.b;
    ui.flagC = f.c;
    ui.flagD = f.d;
    ui.action = 4;
    ui.extra = 5;
    ui.value = 2;
    EXPECT_EQ(EventBlock(ui.BuildRecord()),
              Bytes({0x92, 0x13, f.bits, 4, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 7}));
  }
}

// Whole records of the single-table reports that carry only the machine
// identifier, spelled out byte by byte from the field lists: header, public
// block (channel numbers 0), then the report's block.
constexpr uint32_t kGoldenTime = 1700000000;  // 0x6553F100

// Holds the report clock at kGoldenTime while in scope, so the public block's time field is the
// known bytes 00 F1 53 65; the destructor hands the clock back by passing nullptr.
class FixedReportClock {
 public:
  FixedReportClock() {
    telemetry::SetClockForTesting([] { return int64_t{kGoldenTime}; });
  }
  ~FixedReportClock() { telemetry::SetClockForTesting(nullptr); }
};

// The public block for idex 00112233445566778899AABBCCDDEEFF: guid, companyId 0,
// 0, trynoId 0, kid 0, 7, word 0, 0, the time, 0, product key.
std::string IdexOnlyPublicBlock() {
  // 81 bytes in all: like every block it opens with its 16-bit table id, then the 16 idex bytes
  // behind their 10,00 length, four 32-bit zeros, three bytes, a zero, the time, a zero and the
  // 28-character product key behind its 1C,00 length.
  return Bytes({0x04, 0x00, 0x10, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}) +
         Le32(0) + Le32(0) + Le32(0) + Le32(0) + Bytes({0x07, 0x00, 0x00}) + Le32(0) +
         Bytes({0x00, 0xF1, 0x53, 0x65}) + Le32(0) + Bytes({0x1C, 0x00}) +
         Masked("w7rtk2mq9bpzv4xh1cjd6gfa3une");
}

// Header (length, 2, 1, two blocks, CRC-32 of the blocks) and the blocks.
std::string GoldenRecord(uint16_t length, const std::string& event_block) {
  const std::string blocks = IdexOnlyPublicBlock() + event_block;
  const uint32_t crc = static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(blocks.data()), static_cast<uInt>(blocks.size())));
  // length counts the whole record, header included, e.g. 10 header bytes + 81 public + 149
  // process = 240; the CRC covers only the blocks, not the header.
  return Bytes({length & 0xFF, length >> 8, 0x02, 0x01, 0x02, 0x00}) + Le32(crc) + blocks;
}

std::string Serialized(const std::unique_ptr<KDirectTelvo::KInstallReport>& record) {
  EXPECT_TRUE(record);
  if (!record) return {};
  // Serialize may give nullopt; that fails the test and yields an empty string.
  const std::optional<std::string> bytes = record->Serialize();
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::string());
}

TEST(ReportCatalogue, GoldenSingleTableRecords) {
  testsupport::Scratch scratch;
  FixedReportClock clock;
  const std::u16string idex = u"00112233445566778899AABBCCDDEEFF";

  // 3769: three ancestors as name and MD5 each, cut to 50 characters; a
  // missing ancestor leaves two empty texts. Then marker, companyId, trynoId.
  KProcessInfoReport process;
  // The MD5 texts are 32 long (the 0x20 lengths); ancestors[1]'s 60-character name is cut to its
  // first 50, hence 0x32, and the unset third ancestor gives two zero lengths.
  process.idex = idex;
  process.companyId = 233;
  process.trynoId = 716;
  process.ancestors[0] = {u"explorer.exe", u"0123456789ABCDEF0123456789ABCDEF"};
  process.ancestors[1] = {u"012345678901234567890123456789012345678901234567890123456789",
                          u"FEDCBA9876543210FEDCBA9876543210"};
  const std::string process_block =
      Bytes({0xB9, 0x0E, 0x0C, 0x00}) + Masked("explorer.exe") + Bytes({0x20, 0x00}) +
      Masked("0123456789ABCDEF0123456789ABCDEF") + Bytes({0x32, 0x00}) +
      Masked("01234567890123456789012345678901234567890123456789") + Bytes({0x20, 0x00}) +
      Masked("FEDCBA9876543210FEDCBA9876543210") +
      Bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0xE9, 0x00, 0x00, 0x00, 0xCC, 0x02, 0x00, 0x00});
  // 2+2+12+2+32+2+50+2+32+13 = 149, checked here so that a wrong piece shows before the record
  // comparison.
  ASSERT_EQ(process_block.size(), 149u);
  EXPECT_EQ(Serialized(process.BuildRecord()), GoldenRecord(240, process_block));

  // Started from a shell with no reachable grandparent: the parent and four
  // empty texts.
  KProcessInfoReport shell;
  // Only the parent is set; the two missing ancestors give four zero lengths, then marker 1 and
  // companyId and trynoId, left at 0, as four bytes each.
  shell.idex = idex;
  shell.ancestors[0] = {u"cmd.exe", u"00000000000000000000000000000000"};
  EXPECT_EQ(EventBlock(shell.BuildRecord()),
            Bytes({0xB9, 0x0E, 0x07, 0x00}) + Masked("cmd.exe") + Bytes({0x20, 0x00}) +
                Masked("00000000000000000000000000000000") +
                Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00}));

  // 4033: first, second, third, an empty text.
  KUpdateInfoReport update;
  update.idex = idex;
  update.first = 1;
  update.second = 2;
  // third 0xFFFFFFFF goes as four 0xFF bytes and the empty text as just its 0,0 length: 16 block
  // bytes, so a record of 107.
  update.third = 0xFFFFFFFF;
  EXPECT_EQ(Serialized(update.BuildRecord()),
            GoldenRecord(107, Bytes({0xC1, 0x0F, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})));

  // 8179: byte 1, 1, the stage, the text "1".
  OcpcInfoReport ocpc;
  ocpc.idex = idex;
  // The text "1" is written as its character XOR 0x88, the one masked byte spelled out here; its
  // 14 block bytes make a record of 105.
  ocpc.stage = 3;
  EXPECT_EQ(Serialized(ocpc.BuildRecord()),
            GoldenRecord(105, Bytes({0xF3, 0x1F, 0x01, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
                                     0x00, 0x01, 0x00, '1' ^ 0x88})));

  // 3806: did, companyId, trynoId, module name and version, exception code
  // and address, process name and version, osValue, flag, uptime.
  KDumpInfoReport dump;
  dump.idex = idex;
  dump.did = u"D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0";
  dump.companyId = 233;
  dump.trynoId = 716;
  dump.moduleName = u"zentrel.exe";
  dump.moduleVersion = u"1.0.0.5";
  dump.exceptionCode = 0xC0000005;
  dump.exceptionAddress = 0x00401000;
  dump.processName = u"setup.exe";
  dump.processVersion = u"2.3";
  dump.osValue = 10;
  dump.flag = 1;
  dump.uptimeSeconds = 77;
  const std::string dump_block =
      Bytes({0xDE, 0x0E, 0x20, 0x00}) + Masked("D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0") +
      Bytes({0xE9, 0x00, 0x00, 0x00, 0xCC, 0x02, 0x00, 0x00, 0x0B, 0x00}) + Masked("zentrel.exe") +
      Bytes({0x07, 0x00}) + Masked("1.0.0.5") +
      Bytes({0x05, 0x00, 0x00, 0xC0, 0x00, 0x10, 0x40, 0x00, 0x09, 0x00}) + Masked("setup.exe") +
      Bytes({0x03, 0x00}) + Masked("2.3") +
      Bytes({0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00, 0x00});
  // 102 block bytes plus the 81 of the public block and the 10 of the header give the 193.
  ASSERT_EQ(dump_block.size(), 102u);
  EXPECT_EQ(Serialized(dump.BuildRecord()), GoldenRecord(193, dump_block));
}

// Operations keep their arguments; check and stage refresh the products text.
TEST(ReportCatalogue, OperationsKeepArgumentsAndRefreshProducts) {
  testsupport::Scratch scratch;
  // Every send goes to a dead port, so each operation returns kSendFailed, yet the arguments are
  // still kept.
  telemetry::SetCollectorBase(u"http://127.0.0.1:9");  // nothing listens there
  ZentrelReport report = SampleReport();
  int refreshed = 0;
  // Counts the calls of the products source and returns a text that differs from SampleReport's,
  // so a refresh shows in identity.installedProducts.
  report.productsSource = [&] {
    ++refreshed;
    return std::u16string(u"{\"vorel\":0,\"zembo\":1}");
  };
  EXPECT_EQ(report.ReportStage(1, 2, 3, 4, u"s"), telemetry::kSendFailed);
  EXPECT_EQ(report.ReportPair(5, 6), telemetry::kSendFailed);
  // ReportPair does not refresh: the count is still 1 after it.
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(report.ReportCheck(30, 1, 2, 3, u"c"), telemetry::kSendFailed);
  EXPECT_EQ(refreshed, 2);
  // The refreshed text stays in the identity even though the send failed.
  EXPECT_EQ(report.identity.installedProducts, u"{\"vorel\":0,\"zembo\":1}");
  EXPECT_EQ(report.lastStage.detail, 4);
  EXPECT_EQ(report.lastStage.text, u"s");
  EXPECT_EQ(report.lastPair.second, 6);
  EXPECT_EQ(report.lastCheck.kind, 30);
  // Clears the collector base again so that later tests do not send to the dead port.
  telemetry::SetCollectorBase(u"");
}

using Expected = std::variant<uint64_t, std::string>;

// Every record the catalogue writes reads back by the table layouts to the
// values written: the guard that keeps writers and layouts together.
TEST(ReportCatalogue, EveryReportDecodesByItsLayout) {
  testsupport::Scratch scratch;
  telemetry::DecodeOptions options;
  // Texts are decoded with the system's ANSI code page, so the Chinese texts of the text and
  // detail cases can come back as written.
  options.ansiCodePage = platform::SystemCodePage();
  const ZentrelReport report = SampleReport();

  KProcessInfoReport process;
  process.idex = u"00112233445566778899AABBCCDDEEFF";
  process.companyId = 233;
  process.trynoId = 716;
  process.ancestors[0] = {u"explorer.exe", u"0123456789ABCDEF0123456789ABCDEF"};
  // A 64-character name that the layout reads back as its first 50 characters, and an MD5 text "x"
  // that is kept as it is.
  process.ancestors[1] = {std::u16string(60, u'n') + u".exe", u"x"};
  KUpdateInfoReport update;
  update.first = 1;
  update.second = 2;
  update.third = 0xFFFFFFFF;
  OcpcInfoReport ocpc;
  ocpc.stage = 3;
  KDumpInfoReport dump;
  dump.did = u"DID";
  dump.companyId = 233;
  dump.trynoId = 716;
  dump.moduleName = u"zentrel.exe";
  dump.moduleVersion = u"1.0.0.5";
  dump.exceptionCode = 0xC0000005;
  dump.exceptionAddress = 0x401000;
  dump.processName = u"zentrel.exe";
  dump.processVersion = u"1.0.0.5";
  dump.osValue = 10;
  dump.flag = 1;
  dump.uptimeSeconds = 77;
  KUIInfoReport ui;
  // The UI report takes its channel numbers as texts.
  ui.companyId = u"233";
  ui.trynoId = u"716";
  ui.kid = u"1";
  ui.flagB = 1;
  ui.action = 11;
  ui.value = 2;
  ui.level = 9;

  // Each case holds a record, its table and the value of every layout field, numbers as uint64_t
  // and texts as std::string; detail id -2 reads back as 0xFFFFFFFE and number 12 as a text.
  const struct {
    std::unique_ptr<KDirectTelvo::KInstallReport> record;
    uint16_t table;
    std::map<std::string, Expected> fields;  // every field of the layout
  } cases[] = {
      {report.StageRecord(9, 2, 4, 5, u"text"),
       telemetry::kTableStage,
       {{"fixed6", 6u},
        {"fixed2", 2u},
        {"event", 9u},
        {"result", 2u},
        {"installedProducts", "{\"vorel\":1,\"zembo\":0}"},
        {"osVersionCode", 100u},
        {"did", "D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0"},
        {"reserved1", 0u},
        {"zero1", "0"},
        {"zero2", "0"},
        {"zero3", "0"},
        {"zero4", "0"},
        {"reserved2", 0u},
        {"scene", 3u},
        {"index", 4u},
        {"detail", 5u},
        {"text", "text"}}},
      {report.CheckRecord(30, 1, 7, 8, u"why"),
       telemetry::kTableCheck,
       {{"fixed4", 4u},
        {"kind", 30u},
        {"result", 1u},
        {"installedProducts", "{\"vorel\":1,\"zembo\":0}"},
        {"value", 7u},
        {"extra", 8u},
        {"text", "why"}}},
      {report.PairRecord(1, 0),
       telemetry::kTablePair,
       {{"fixed2", 2u}, {"first", 1u}, {"second", 0u}}},
      {report.TextRecord(u"安装", 70000, 1, 2),
       telemetry::kTableText,
       {{"text", "安装"}, {"value", 70000u}, {"first", 1u}, {"second", 2u}, {"fixed1", 1u}}},
      {report.DetailRecord(-2, u"软件", u"setup.exe", 3, 12, 1, 0),
       telemetry::kTableDetail,
       {{"id", 0xFFFFFFFEu},
        {"name", "软件"},
        {"fileName", "setup.exe"},
        {"kind", 3u},
        {"number", "12"},
        {"fixed100", 100u},
        {"flag", 1u},
        {"result", 0u}}},
      {process.BuildRecord(),
       telemetry::kTableProcessInfo,
       {{"parentName", "explorer.exe"},
        {"parentMd5", "0123456789ABCDEF0123456789ABCDEF"},
        {"grandparentName", std::string(50, 'n')},
        {"grandparentMd5", "x"},
        {"ancestor3Name", ""},
        {"ancestor3Md5", ""},
        {"marker", 1u},
        {"companyId", 233u},
        {"trynoId", 716u}}},
      {update.BuildRecord(),
       telemetry::kTableUpdateInfo,
       {{"first", 1u}, {"second", 2u}, {"third", 0xFFFFFFFFu}, {"text", ""}}},
      {ocpc.BuildRecord(),
       telemetry::kTableOcpcInfo,
       {{"fixed1", 1u}, {"fixed1b", 1u}, {"stage", 3u}, {"text", "1"}}},
      {dump.BuildRecord(),
       telemetry::kTableDumpInfo,
       {{"did", "DID"},
        {"companyId", 233u},
        {"trynoId", 716u},
        {"moduleName", "zentrel.exe"},
        {"moduleVersion", "1.0.0.5"},
        {"exceptionCode", 0xC0000005u},
        {"exceptionAddress", 0x401000u},
        {"processName", "zentrel.exe"},
        {"processVersion", "1.0.0.5"},
        {"osValue", 10u},
        {"flag", 1u},
        {"uptimeSeconds", 77u}}},
      {ui.BuildRecord(),
       telemetry::kTableUiInfo,
       {{"flagD", 0u},
        {"flagA", 0u},
        {"flagB", 1u},
        {"flagC", 0u},
        {"action", 11u},
        {"extra", 0u},
        {"value", 2u},
        {"level", 9u}}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_TRUE(c.record);
    const std::optional<std::string> bytes = c.record->Serialize();
    ASSERT_TRUE(bytes);
    // A decode failure stops this case with the decoder's error text.
    const DecodedRecord decoded = telemetry::DecodeRecord(*bytes, options);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.blocks.size(), 2u);
    // blocks[1] is the report's own block; the public block is not checked in this test.
    const telemetry::DecodedBlock& block = decoded.blocks[1];
    EXPECT_EQ(block.tableId, c.table);
    // The equal count, together with the lookup of each decoded name, proves that the map lists
    // exactly the layout's fields, no more and no fewer.
    ASSERT_EQ(block.fields.size(), c.fields.size());
    for (const telemetry::DecodedField& field : block.fields) {
      const auto expected = c.fields.find(std::string(field.name));
      ASSERT_NE(expected, c.fields.end()) << field.name;
      if (std::holds_alternative<uint64_t>(expected->second))
        EXPECT_EQ(field.number, std::get<uint64_t>(expected->second)) << field.name;
      else
        EXPECT_EQ(field.text, std::get<std::string>(expected->second)) << field.name;
    }
  }
}

// Only the catalogue's full reports carry the channel; the others send "0".
TEST(ReportCatalogue, PublicBlockPerReport) {
  testsupport::Scratch scratch;
  const ZentrelReport report = SampleReport();
  OcpcInfoReport ocpc;
  ocpc.idex = u"00112233445566778899AABBCCDDEEFF";
  KUIInfoReport ui;
  ui.companyId = u"5";
  ui.trynoId = u"6";
  // The empty kid is sent as 0, and idex is left unset, so the UI block carries 32 '0' characters.
  ui.kid = u"";
  // Engine code away from the detector copies the process-wide identity but
  // not its kid.
  telemetry::SetProcessReportIdentity(
      {u"12", u"34", u"56", u"FFEEDDCCBBAA99887766554433221100", u"{}", u"D"});
  telemetry::SetProcessOsVersionCode(20);
  const ZentrelReport leaf = ZentrelReport::FromProcessIdentity();
  // Reset right after FromProcessIdentity, which has already copied companyId 12, trynoId 34 and
  // osVersionCode 20 into leaf but sends kid 0 despite the "56".
  telemetry::SetProcessReportIdentity({});
  telemetry::SetProcessOsVersionCode(0);
  EXPECT_EQ(leaf.osVersionCode, 20u);
  // The pair record takes kid 1 from the sample identity; ocpc sets only idex, so its channel
  // numbers are 0.
  const struct {
    std::unique_ptr<KDirectTelvo::KInstallReport> record;
    uint64_t company, tryno, kid;
    std::string idex;
  } cases[] = {
      {report.PairRecord(0, 0), 233, 716, 1, "00112233445566778899AABBCCDDEEFF"},
      {ocpc.BuildRecord(), 0, 0, 0, "00112233445566778899AABBCCDDEEFF"},
      {ui.BuildRecord(), 5, 6, 0, std::string(32, '0')},
      {leaf.PairRecord(0, 0), 12, 34, 0, "FFEEDDCCBBAA99887766554433221100"},
  };
  // The update and conversion reports read the machine's identifier.
  const std::u16string idex = telemetry::LoadIdex();
  // LoadIdex gives 32 characters, which the update and conversion reports take as their default
  // idex.
  ASSERT_EQ(idex.size(), 32u);
  EXPECT_EQ(KUpdateInfoReport().idex, idex);
  EXPECT_EQ(OcpcInfoReport().idex, idex);

  for (const auto& c : cases) {
    // Whatever the report, each public block carries the same 28-character product key.
    const DecodedRecord decoded = telemetry::DecodeRecord(*c.record->Serialize());
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.Field(telemetry::kTablePublic, "companyId")->number, c.company);
    EXPECT_EQ(decoded.Field(telemetry::kTablePublic, "trynoId")->number, c.tryno);
    EXPECT_EQ(decoded.Field(telemetry::kTablePublic, "kid")->number, c.kid);
    EXPECT_EQ(decoded.Field(telemetry::kTablePublic, "idex")->text, c.idex);
    EXPECT_EQ(decoded.Field(telemetry::kTablePublic, "productKey")->text,
              "w7rtk2mq9bpzv4xh1cjd6gfa3une");
  }
}

}  // namespace
}  // namespace Zentrel
