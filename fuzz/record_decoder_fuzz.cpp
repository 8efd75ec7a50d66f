// Feeds arbitrary bytes to the telemetry record decoder, as the collector
// receives them: one record, and as a run of concatenated records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "telemetry/record_decoder.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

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
  return 0;
}
