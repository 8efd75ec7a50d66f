// Reads telemetry records back: the header, then every block by its table
// layout, with string fields unmasked and converted to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/table_layouts.h"

namespace telemetry {

struct DecodeOptions {
  // The code page of ANSI string fields: the sender's system code page
  // (Simplified Chinese Windows by default).
  uint32_t ansiCodePage = 936;
};

struct DecodedField {
  std::string_view name;
  FieldEncoding encoding = FieldEncoding::Byte;
  uint64_t number = 0;  // Bit, Byte, Word, Dword, Qword
  std::string text;     // Guid (32 upper-case hexadecimal digits), Ansi and Utf8 (UTF-8)
};

struct DecodedBlock {
  uint16_t tableId = 0;
  std::string_view tableName;  // empty for a table without a layout
  size_t offset = 0;           // of its table id within the record
  std::vector<DecodedField> fields;
};

struct DecodedRecord {
  // False when the record could not be read to its end; `error` says why and
  // `errorOffset` where. What was read before stays in the other members.
  bool ok = false;
  std::string error;
  size_t errorOffset = 0;

  size_t size = 0;  // bytes the record spans (its length field when it fits the input)
  uint16_t length = 0;
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint16_t blockCount = 0;
  uint32_t crc = 0;
  std::vector<DecodedBlock> blocks;

  // The value of a field of the first block of a table; null when absent.
  const DecodedField* Field(uint16_t tableId, std::string_view name) const;
};

// One record filling `bytes` exactly.
DecodedRecord DecodeRecord(std::string_view bytes, const DecodeOptions& options = {});

// Records one after another, each spanning its length field. Stops after the
// first record that cannot be framed (too short, or its length runs past the
// input); that record is the last one returned, with its error.
std::vector<DecodedRecord> DecodeRecords(std::string_view bytes, const DecodeOptions& options = {});

// One line of JSON (no line feed): header, then every block with its fields
// by name in layout order; "error" and "errorOffset" for a record that failed.
// `leading` holds members already written as JSON ("\"id\":3"), put first.
std::string RecordToJson(const DecodedRecord& record, std::string_view leading = {});

// A block's fields as one JSON object, by name in layout order.
std::string BlockFieldsToJson(const DecodedBlock& block);

// A text as a JSON string, quotes included; `text` is UTF-8.
std::string JsonString(std::string_view text);

}  // namespace telemetry
