// The collector's store: one SQLite file holding every record the collector
// received (raw bytes, time, verdict, decoded JSON) and one row per decoded
// block, so that tables can be queried by number.
//
//   records(id, received_at, accepted, error, raw, decoded)
//   blocks(record_id, position, table_id, table_name, fields)
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/record_decoder.h"

struct sqlite3;

namespace telemetry {

class RecordStore {
 public:
  struct Row {
    int64_t id = 0;
    int64_t receivedAt = 0;  // seconds since 1970 UTC
    bool accepted = false;
    std::string error;
    std::string raw;
    std::string decoded;  // RecordToJson of the record as the collector read it
  };

  RecordStore() = default;
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Opens (and, unless `readOnly`, creates) the store. False with `error`
  // set when it cannot.
  bool Open(const std::string& path, bool readOnly, std::string* error);

  // Keeps one received record and its blocks; returns its id, or 0 when the
  // write failed. Safe from several threads.
  int64_t Append(std::string_view raw, int64_t receivedAt, const DecodedRecord& decoded);

  // Keeps many records in one transaction (a bulk load), all or none; the
  // last one's id, or 0 when none was kept.
  struct Incoming {
    std::string_view raw;
    int64_t receivedAt = 0;
    const DecodedRecord* decoded = nullptr;
  };
  int64_t AppendMany(std::span<const Incoming> records);

  // Every record in the order received; false when the store cannot be read.
  bool ForEach(const std::function<void(const Row&)>& visit, std::string* error);

  // Every record's id, time and raw bytes in the order received, a row at a
  // time (`raw` lives during the call only). False with `error` when the
  // store cannot be read to its end; the rows before the trouble were seen.
  using RawVisitor = std::function<void(int64_t id, int64_t receivedAt, std::string_view raw)>;
  bool ForEachRaw(const RawVisitor& visit, std::string* error);

  // Whether a file starts like an SQLite database.
  static bool LooksLikeStore(std::string_view firstBytes);
  // The same for the file at `path` (its first bytes only).
  static bool FileLooksLikeStore(const std::string& path);

 private:
  sqlite3* db_ = nullptr;
  std::mutex lock_;
};

}  // namespace telemetry
