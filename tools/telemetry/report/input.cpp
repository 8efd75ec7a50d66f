/*
 * Reads the report's inputs and passes each usable record to the run joiner. ReadStore opens a
 * collector store read-only and decodes it row by row. ReadJsonLines reads a stream in 64 KB
 * chunks, splits it into lines, parses each line as JSON and rebuilds a DecodedRecord from it.
 * Both paths end in Take: it counts records that did not decode, or that lack a leading public
 * block with an idex, under a kind of trouble, and hands the rest to the joiner. Each input gets
 * one InputStatus in the summary, with problem text when reading failed or stopped early.
 */
#include "input.h"

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "record_store.h"
#include "telemetry/install_report.h"
#include "telemetry/table_layouts.h"

namespace report {
namespace {

// Each kind of trouble keeps at most this many example locations; later cases only raise its
// count.
constexpr size_t kExamples = 3;
// A record is under 64 KB, its JSON line a few times that: anything longer
// is not one of the decoder's lines.
constexpr size_t kMaxLine = 1 << 20;

// The decoder's error with its numbers taken out, so that one kind of
// damage is counted once.
std::string WithoutNumbers(std::string_view text) {
  // Each run of digits becomes one 'N', so "length field 12, but the record has 9 bytes" and
  // "length field 7, but the record has 3 bytes" both give "length field N, but the record has N
  // bytes".
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      out.push_back('N');
      while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One of the decoder's JSON lines as the record it was: the fields of each
// block by their layout's names.
telemetry::DecodedRecord RecordFromJson(const Json::Value& line) {
  telemetry::DecodedRecord record;
  // A record that failed to decode keeps only its error text, or "not decoded" when the line has
  // none.
  record.ok = line["ok"].asBool();
  if (!record.ok) {
    record.error = line["error"].isString() ? line["error"].asString() : "not decoded";
    return record;
  }
  const Json::Value& blocks = line["blocks"];
  if (!blocks.isArray()) return record;
  for (const Json::Value& b : blocks) {
    telemetry::DecodedBlock block;
    // A block without a numeric table id is dropped, so the blocks after it move up one place.
    if (!b.isObject() || !b["table"].isUInt()) continue;
    block.tableId = static_cast<uint16_t>(b["table"].asUInt());
    const telemetry::TableLayout* layout = telemetry::FindTableLayout(block.tableId);
    // A block of a table with no known layout is still kept, with its id but no name or fields.
    if (layout) {
      block.tableName = layout->name;
      const Json::Value& fields = b["fields"];
      // Fields follow the layout's order, not the JSON's; a field missing from the JSON is still
      // added, with its default text and number.
      for (const telemetry::FieldLayout& f : layout->fields) {
        telemetry::DecodedField field;
        field.name = f.name;
        field.encoding = f.encoding;
        const Json::Value* v =
            fields.isObject() ? fields.find(f.name.data(), f.name.data() + f.name.size()) : nullptr;
        if (v && v->isString()) field.text = v->asString();
        if (v && v->isUInt64()) field.number = v->asUInt64();
        block.fields.push_back(std::move(field));
      }
    }
    record.blocks.push_back(std::move(block));
  }
  return record;
}

}  // namespace

void InputReader::Count(const std::string& trouble, const std::string& where) {
  Trouble& t = summary_.troubles[trouble];
  ++t.count;
  if (t.examples.size() < kExamples) t.examples.push_back(where);
}

void InputReader::Take(const telemetry::DecodedRecord& record, int64_t receivedAt,
                       const std::string& where) {
  if (!record.ok) {
    Count("the record does not decode: " + WithoutNumbers(record.error), where);
    return;
  }
  // The joiner keys machines by the public block's idex, so that block must come first and must
  // carry idex.
  if (record.blocks.empty() || record.blocks[0].tableId != telemetry::kTablePublic ||
      !record.Field(telemetry::kTablePublic, "idex")) {
    Count("the record has no public block: no machine to join it to", where);
    return;
  }
  ++summary_.used;
  joiner_.Add(record, receivedAt);
}

void InputReader::ReadStore(const std::string& path) {
  InputStatus status{path, "store", 0, {}};
  // The open is tried here first so that errno describes this failed open.
  if (!std::ifstream(path, std::ios::binary)) {
    status.problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!telemetry::RecordStore::FileLooksLikeStore(path)) {
    status.problem =
        "not a collector store (no SQLite header); records kept elsewhere come in "
        "as the decoder's JSON lines on standard input";
  }
  if (status.problem.empty()) {
    telemetry::RecordStore store;
    std::string error;
    bool read = store.Open(path, /*readOnly=*/true, &error);
    if (read) {
      // The row is counted before it is decoded, so rows that fail to decode are still included in
      // both totals.
      read = store.ForEachRaw(
          [&](int64_t id, int64_t receivedAt, std::string_view raw) {
            ++status.records;
            ++summary_.records;
            Take(telemetry::DecodeRecord(raw, options_), receivedAt,
                 path + " record " + std::to_string(id));
          },
          &error);
    }
    // When Open fails, records stays 0 and the text is "cannot be read: ". When rows stop after
    // 40, it is "reading stopped after 40 records: " followed by the error.
    if (!read)
      status.problem =
          (status.records ? "reading stopped after " + std::to_string(status.records) + " records: "
                          : std::string("cannot be read: ")) +
          error;
  }
  summary_.inputs.push_back(std::move(status));
}

void InputReader::ReadJsonLines(std::istream& in, const std::string& name) {
  InputStatus status{name, "JSON lines", 0, {}};
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
  std::string line;
  uint64_t number = 0;
  // Set once the current line passes kMaxLine; the rest of that line is then thrown away until its
  // newline.
  bool tooLong = false;
  auto finishLine = [&] {
    ++number;
    const std::string where = name + " line " + std::to_string(number);
    // A blank line is skipped and not counted, but number still advances so that `where` matches
    // the line in the file. A line dropped as too long is empty here, hence the tooLong check.
    const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
    if (blank && !tooLong) return;
    ++status.records;
    ++summary_.records;
    Json::Value value;
    std::string errors;
    if (tooLong) {
      Count("a line longer than a record's JSON can be", where);
    } else if (!parser->parse(line.data(), line.data() + line.size(), &value, &errors) ||
               !value.isObject() || !value["ok"].isBool()) {
      Count("a line that is not one of the decoder's records", where);
    } else {
      const Json::Value& received = value["receivedAt"];
      // A missing or non-integer receivedAt becomes -1, which the joiner treats as unknown.
      Take(RecordFromJson(value), received.isInt64() ? received.asInt64() : -1, where);
    }
    // Both are reset so that the next line starts empty.
    line.clear();
    tooLong = false;
  };
  char buffer[1 << 16];
  // The last read fills only part of the buffer and returns false, but gcount is still above 0, so
  // that final chunk is handled too.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const std::string_view chunk(buffer, static_cast<size_t>(in.gcount()));
    size_t at = 0;
    while (at < chunk.size()) {
      const size_t end = chunk.find('\n', at);
      const std::string_view piece =
          chunk.substr(at, end == std::string_view::npos ? end : end - at);
      if (!tooLong) {
        // A 1.5 MB line trips this check once: it is counted once as too long and its text is
        // never parsed.
        if (line.size() + piece.size() > kMaxLine) {
          tooLong = true;
          line.clear();
        } else {
          line.append(piece);
        }
      }
      // No newline in the rest of the chunk: the line continues in the next chunk, so it is not
      // finished yet.
      if (end == std::string_view::npos) break;
      finishLine();
      at = end + 1;
    }
  }
  // The last line, when the stream does not end with a newline.
  if (!line.empty() || tooLong) finishLine();
  // number counts every line seen, blank lines included.
  if (in.bad()) status.problem = "reading stopped after " + std::to_string(number) + " lines";
  summary_.inputs.push_back(std::move(status));
}

}  // namespace report
