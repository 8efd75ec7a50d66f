// Feeds arbitrary bytes to the telemetry record decoder, as the collector
// receives them: one record, and as a run of concatenated records. A second
// pass gives the same bytes a sound header (length, version bytes 2.1 and the
// CRC-32 of what follows), since random bytes almost never match the CRC, so
// that the blocks behind it reach the block decoder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_require.h"
#include "telemetry/install_report.h"
#include "telemetry/record_decoder.h"

namespace {

using fuzzsupport::Require;

void Check(const telemetry::DecodedRecord& record) {
  const std::string json = telemetry::RecordToJson(record);
  Require(json.size() >= 2 && json.front() == '{' && json.back() == '}');
  Require(json.find('\n') == std::string::npos);
  if (record.ok) {
    Require(record.blocks.size() == record.blockCount);
    for (const telemetry::DecodedBlock& block : record.blocks) {
      const telemetry::TableLayout* layout = telemetry::FindTableLayout(block.tableId);
      Require(layout && layout->fields.size() == block.fields.size());
    }
  } else {
    Require(!record.error.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(telemetry::DecodeRecord(bytes));
  size_t spanned = 0;
  for (const telemetry::DecodedRecord& record : telemetry::DecodeRecords(bytes)) {
    Check(record);
    spanned += record.size;
  }
  Require(spanned <= size);

  if (size < telemetry::kRecordHeaderSize) return 0;
  std::string repaired(bytes.substr(0, telemetry::kRecordSizeLimit - 1));
  const size_t length = repaired.size();
  const uint32_t crc = telemetry::Crc32(std::string_view(repaired).substr(10));
  repaired[0] = static_cast<char>(length & 0xFF);
  repaired[1] = static_cast<char>(length >> 8);
  repaired[2] = static_cast<char>(telemetry::kRecordVersionMajor);
  repaired[3] = static_cast<char>(telemetry::kRecordVersionMinor);
  for (int i = 0; i < 4; ++i) repaired[6 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  const telemetry::DecodedRecord record = telemetry::DecodeRecord(repaired);
  Check(record);
  // With a sound header, only the blocks can fail.
  Require(record.ok || record.errorOffset >= telemetry::kRecordHeaderSize);
  Require(record.size == length && record.length == length && record.crc == crc);

  // Two copies in a run frame as two records that read as the one alone.
  const std::vector<telemetry::DecodedRecord> run = telemetry::DecodeRecords(repaired + repaired);
  Require(run.size() == 2);
  for (const telemetry::DecodedRecord& copy : run) {
    Check(copy);
    Require(copy.ok == record.ok && copy.error == record.error &&
            copy.blocks.size() == record.blocks.size());
  }
  return 0;
}
