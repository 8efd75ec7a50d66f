/*
 * Keeps collector records in an SQLite file. Open sets up the connection and, when writable, the
 * records and blocks tables. Append and AppendMany write each record row plus one blocks row per
 * decoded block inside a single transaction, and ForEach and ForEachRaw read records back in id
 * order. Every public method that touches the connection holds the store's mutex, and Statement
 * finalises each prepared query when it leaves scope. Open must succeed first; AppendMany returns
 * 0 without a connection.
 */
#include "record_store.h"

#include <sqlite3.h>

#include <fstream>

namespace telemetry {
namespace {

// Run as one sqlite3_exec script on each writable open; IF NOT EXISTS lets an existing store open
// again unchanged. Blocks are keyed by record and position, and the table_id index serves lookups
// by table number.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " received_at INTEGER NOT NULL,"
    " accepted INTEGER NOT NULL,"
    " error TEXT NOT NULL,"
    " raw BLOB NOT NULL,"
    " decoded TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS blocks ("
    " record_id INTEGER NOT NULL REFERENCES records(id),"
    " position INTEGER NOT NULL,"
    " table_id INTEGER NOT NULL,"
    " table_name TEXT NOT NULL,"
    " fields TEXT NOT NULL,"
    " PRIMARY KEY (record_id, position));"
    "CREATE INDEX IF NOT EXISTS blocks_by_table ON blocks(table_id);";

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which ok() reports; callers must check it before stepping.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  // Finalising a null statement is a no-op in SQLite, so a failed prepare needs no special case
  // here.
  ~Statement() { sqlite3_finalize(stmt_); }
  // Copying is barred so no two objects finalise the same statement.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  bool ok() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so temporaries such as the JSON
  // built by RecordToJson may be destroyed before the statement steps.
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
  // Read as a blob so embedded zero bytes survive, with the length fetched after the pointer. A
  // NULL or empty value yields a null pointer and thus an empty string.
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
           : std::string();
}

// One record and its blocks, inserted with the two prepared statements of
// the caller's transaction; its id, or 0 when a write failed.
int64_t Insert(sqlite3* db, sqlite3_stmt* insert, sqlite3_stmt* block, std::string_view raw,
               int64_t receivedAt, const DecodedRecord& decoded) {
  // Resetting first lets one prepared statement serve every record of the batch; each binding is
  // overwritten.
  sqlite3_reset(insert);
  sqlite3_bind_int64(insert, 1, receivedAt);
  sqlite3_bind_int(insert, 2, decoded.ok ? 1 : 0);
  BindText(insert, 3, decoded.error);
  sqlite3_bind_blob(insert, 4, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
  BindText(insert, 5, RecordToJson(decoded));
  if (sqlite3_step(insert) != SQLITE_DONE) return 0;
  // The new row's id links its blocks and becomes the return value; a failing block write returns
  // 0 so the caller rolls the whole batch back.
  const int64_t id = sqlite3_last_insert_rowid(db);
  for (size_t i = 0; i < decoded.blocks.size(); ++i) {
    sqlite3_reset(block);
    sqlite3_bind_int64(block, 1, id);
    // Position is the block's index in the decoded record, which with the record id forms the
    // blocks primary key.
    sqlite3_bind_int(block, 2, static_cast<int>(i));
    sqlite3_bind_int(block, 3, decoded.blocks[i].tableId);
    BindText(block, 4, decoded.blocks[i].tableName);
    BindText(block, 5, BlockFieldsToJson(decoded.blocks[i]));
    if (sqlite3_step(block) != SQLITE_DONE) return 0;
  }
  return id;
}

constexpr const char* kInsertRecord =
    "INSERT INTO records (received_at, accepted, error, raw, decoded) VALUES (?, ?, ?, ?, ?)";
constexpr const char* kInsertBlock =
    "INSERT INTO blocks (record_id, position, table_id, table_name, fields) VALUES (?, ?, ?, ?, ?)";

}  // namespace

RecordStore::~RecordStore() {
  if (db_) sqlite3_close(db_);
}

bool RecordStore::LooksLikeStore(std::string_view firstBytes) {
  // Matches the 16-byte SQLite header including its trailing zero byte; shorter input yields a
  // shorter substring and never matches.
  return firstBytes.substr(0, 16) == std::string_view("SQLite format 3\0", 16);
}

bool RecordStore::FileLooksLikeStore(const std::string& path) {
  char head[16] = {};
  std::ifstream in(path, std::ios::binary);
  // A missing file or one shorter than 16 bytes makes the read fail and gives false.
  return in.read(head, sizeof head) && LooksLikeStore(std::string_view(head, sizeof head));
}

bool RecordStore::Open(const std::string& path, bool readOnly, std::string* error) {
  // Read-only opens never create the file; writable ones create it when absent. FULLMUTEX
  // serialises use of the handle across threads.
  const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even on failure, carrying the message; it is closed
    // and cleared so the destructor does not close it again.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open " + path;
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // The collector writes while the decoder tool reads.
  sqlite3_busy_timeout(db_, 10000);
  // Read-only stores get no schema, since creating tables needs write access.
  if (!readOnly) {
    char* message = nullptr;
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
      if (error) *error = message ? message : "cannot create the schema";
      sqlite3_free(message);
      return false;
    }
  }
  return true;
}

int64_t RecordStore::Append(std::string_view raw, int64_t receivedAt,
                            const DecodedRecord& decoded) {
  // A one-element batch, so a single record goes through the same transaction path.
  const Incoming one{raw, receivedAt, &decoded};
  return AppendMany({&one, 1});
}

int64_t RecordStore::AppendMany(std::span<const Incoming> records) {
  std::lock_guard<std::mutex> guard(lock_);
  // An empty batch returns 0 without opening a transaction.
  if (!db_ || records.empty()) return 0;
  // IMMEDIATE takes the write lock before any insert, waiting up to the busy timeout instead of
  // failing midway on a lock upgrade.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 0;
  int64_t id = 0;
  {
    // The statements live in this block so they are finalised before COMMIT or ROLLBACK runs.
    Statement insert(db_, kInsertRecord), block(db_, kInsertBlock);
    bool ok = insert.ok() && block.ok();
    // Stops at the first failed record, leaving id 0, which selects ROLLBACK below. Example: with
    // three records and the second failing, id ends as 0 and none are kept.
    for (size_t i = 0; ok && i < records.size(); ++i) {
      id = Insert(db_, insert.get(), block.get(), records[i].raw, records[i].receivedAt,
                  *records[i].decoded);
      ok = id != 0;
    }
  }
  sqlite3_exec(db_, id ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  return id;
}

bool RecordStore::ForEach(const std::function<void(const Row&)>& visit, std::string* error) {
  // The visitor runs while the mutex is held, so it must not call back into this store: std::mutex
  // is not recursive.
  std::lock_guard<std::mutex> guard(lock_);
  Statement select(
      db_, "SELECT id, received_at, accepted, error, raw, decoded FROM records ORDER BY id");
  if (!select.ok()) {
    if (error) *error = sqlite3_errmsg(db_);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    // Each row is copied into owning strings, so visit may keep the Row beyond the call.
    Row row;
    row.id = sqlite3_column_int64(select.get(), 0);
    row.receivedAt = sqlite3_column_int64(select.get(), 1);
    row.accepted = sqlite3_column_int(select.get(), 2) != 0;
    row.error = ColumnText(select.get(), 3);
    row.raw = ColumnText(select.get(), 4);
    row.decoded = ColumnText(select.get(), 5);
    visit(row);
  }
  // Any code other than SQLITE_DONE means the read stopped early.
  if (rc != SQLITE_DONE) {
    if (error) *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

bool RecordStore::ForEachRaw(const RawVisitor& visit, std::string* error) {
  std::lock_guard<std::mutex> guard(lock_);
  Statement select(db_, "SELECT id, received_at, raw FROM records ORDER BY id");
  if (!select.ok()) {
    if (error) *error = sqlite3_errmsg(db_);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(select.get(), 2));
    const int n = sqlite3_column_bytes(select.get(), 2);
    // The view points into SQLite's column buffer, which the next sqlite3_step replaces; a null
    // pointer for an empty or NULL value becomes an empty view.
    visit(sqlite3_column_int64(select.get(), 0), sqlite3_column_int64(select.get(), 1),
          p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view());
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

}  // namespace telemetry
