/*
 * Checks the decoder against pair records built by the report writer. Each way a record can fail
 * must give a matching error text and error offset, and concatenated records must split apart and
 * serialize to one line of JSON. Recrc and WithLength patch a record's header after a test has
 * edited its bytes, so that only the intended fault remains.
 */
#include "telemetry/record_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"
#include "telemetry/info_reports.h"
#include "telemetry/install_report.h"
#include "telemetry/zentrel_report.h"

namespace telemetry {
namespace {

// Builds a two-block record, the public block and then the pair block, with companyId 233, so the
// public block decodes to a known number.
std::string PairRecordBytes(int first) {
  Zentrel::ZentrelReport report;
  report.identity.companyId = u"233";
  return *report.PairRecord(first, 0)->Serialize();
}

// Rewrites the header's CRC after a test changed the blocks.
std::string Recrc(std::string record) {
  // The CRC covers every byte after the header and is stored low byte first in header bytes 6 to
  // 9.
  const uint32_t crc = Crc32(std::string_view(record).substr(kRecordHeaderSize));
  for (int i = 0; i < 4; ++i) record[6 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return record;
}

// The length field is header bytes 0 and 1, low byte first.
std::string WithLength(std::string record, size_t length) {
  record[0] = static_cast<char>(length & 0xFF);
  record[1] = static_cast<char>(length >> 8);
  return record;
}

TEST(RecordDecoder, ReportsWhereARecordFails) {
  testsupport::Scratch scratch;
  const std::string good = PairRecordBytes(1);
  ASSERT_TRUE(DecodeRecord(good).ok);

  std::string unknown_table = good;
  // The pair block's table id sits at bytes 91 and 92, low byte first. Writing 0x01 at 91 turns
  // 5847 (0x16D7) into 5633 (0x1601), which has no layout.
  unknown_table[91] = 0x01;  // the second block's table id
  std::string two_blocks_claimed = good;
  // Claims 3 blocks where there are 2, so the decoder looks for a third table id at 96, the end of
  // the 96-byte record.
  two_blocks_claimed[4] = 3;
  std::string bad_version = good;
  // Byte 3 now reads 2; with byte 2 unchanged the error shows 2.2 at offset 2.
  bad_version[3] = 2;
  std::string bad_crc = good;
  // Flipping a bit of the last pair byte changes the covered data without touching the stored CRC.
  bad_crc[good.size() - 1] ^= 1;

  const struct {
    const char* what;
    std::string bytes;
    std::string error_part;
    size_t offset;
  } cases[] = {
      {"shorter than a header", good.substr(0, 9), "shorter than its 10-byte header", 0},
      {"length field off", WithLength(good, good.size() + 1), "length field 97", 0},
      {"version", bad_version, "version bytes 2.2", 2},
      {"crc", bad_crc, "CRC-32", 6},
      {"unknown table", Recrc(unknown_table), "block 2: unknown table 5633", 91},
      {"a block too many", two_blocks_claimed, "block 3: the record ends before its table id", 96},
      {"cut inside a field", Recrc(WithLength(good.substr(0, good.size() - 1), good.size() - 1)),
       "block 2 (table 5847), field second (byte)", 95},
      {"bytes after the last block", Recrc(WithLength(good + "xy", good.size() + 2)),
       "2 bytes after the last", 96},
  };
  // Every failure must also reach the JSON, with ok false followed directly by its error.
  for (const auto& c : cases) {
    const DecodedRecord r = DecodeRecord(c.bytes);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.errorOffset, c.offset) << c.what << ": " << r.error;
    EXPECT_NE(RecordToJson(r).find("\"ok\":false,\"error\":"), std::string::npos);
  }
  // A failure keeps what was read before it.
  const DecodedRecord cut = DecodeRecord(Recrc(unknown_table));
  // The failing block is kept as well, so two blocks come back, and the public block read before
  // it still has its companyId.
  ASSERT_EQ(cut.blocks.size(), 2u);
  EXPECT_EQ(cut.blocks[0].tableName, "public");
  EXPECT_EQ(cut.Field(kTablePublic, "companyId")->number, 233u);
}

TEST(RecordDecoder, ConcatenatedRecordsAndJson) {
  testsupport::Scratch scratch;
  const std::string a = PairRecordBytes(1);
  const std::string b = PairRecordBytes(2);
  // Each record spans its own length field, so the two 96-byte records split at offset 96.
  std::vector<DecodedRecord> records = DecodeRecords(a + b);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].ok);
  EXPECT_EQ(records[1].Field(kTablePair, "first")->number, 2u);

  const std::string json = RecordToJson(records[0]);
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_NE(
      json.find(
          "{\"table\":5847,\"name\":\"pair\",\"fields\":{\"fixed2\":2,\"first\":1,\"second\":0}}"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\"companyId\":233,"), std::string::npos) << json;

  // A trailing piece that cannot be framed ends the list with an error.
  records = DecodeRecords(a + b.substr(0, 40));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].ok);
  EXPECT_FALSE(records[1].ok);
  EXPECT_EQ(records[1].errorOffset, a.size());
}

}  // namespace
}  // namespace telemetry
