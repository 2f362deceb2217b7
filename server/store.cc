/*
 * Keeps the server's records in one SQLite database, dataup.db, beside a folder that holds the
 * uploaded files. Writes go through db_ under mu_, while lookups made for requests use a second
 * connection, reader_, under read_mu_; with the write-ahead log a lookup need not wait for a write
 * to end. Files being appended to are found in live_ under live_mu_, ahead of their database rows.
 * Methods that return a string give "" for success and otherwise the message to show. None of the
 * mutexes may be taken twice by one thread, so a method that locks must be called without that
 * lock held.
 */
#include "server/store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "server/disk_sync.h"
#include "server/sha256.h"
#include "server/sqlite_stmt.h"

namespace dataup {
namespace {

// Made durable at once, the switch to the log included (EXTRA: the removed rollback journal's name
// too); afterwards only commits that must be durable ask for a flush (Store::Durably).
const char kSchema[] = R"sql(
PRAGMA synchronous=EXTRA;
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS transactions (
  guid TEXT PRIMARY KEY, state TEXT NOT NULL, created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE IF NOT EXISTS files (
  location TEXT PRIMARY KEY, transaction_guid TEXT NOT NULL, file_name TEXT NOT NULL,
  size INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS items (
  guid TEXT PRIMARY KEY, transaction_guid TEXT NOT NULL, kind TEXT NOT NULL,
  seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS item_fields (
  item_guid TEXT NOT NULL, ord INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (item_guid, ord));
CREATE TABLE IF NOT EXISTS assignments (
  guid TEXT PRIMARY KEY, claim_number TEXT, policy_number TEXT, company_name TEXT,
  basename TEXT);
CREATE TABLE IF NOT EXISTS assignment_parts (
  guid TEXT NOT NULL, part TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY (guid, part));
CREATE TABLE IF NOT EXISTS mie_files (guid TEXT PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS file_chunks (
  location TEXT NOT NULL, offset INTEGER NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL,
  PRIMARY KEY (location, offset));
-- An item, a retried item and a commit look at one transaction's rows, not at every one stored.
CREATE INDEX IF NOT EXISTS items_by_transaction ON items (transaction_guid);
CREATE INDEX IF NOT EXISTS files_by_transaction ON files (transaction_guid);
)sql";

// Stores made before ranges were summed with XXH3 lack its column: they gain it, NULL in their
// rows, which keep their SHA-256.
bool AddChecksumColumn(sqlite3* db) {
  // The inner block ends the query before the ALTER, and the statement is not cached, since it
  // runs once per open. A query that fails counts as "column missing"; if the column is there
  // after all, the ALTER fails and so does the open.
  bool present;
  {
    Stmt s(db, "SELECT 1 FROM pragma_table_info('file_chunks') WHERE name = 'xxh3'", false);
    present = s.Step() == SQLITE_ROW;
  }
  return present || sqlite3_exec(db, "ALTER TABLE file_chunks ADD COLUMN xxh3 TEXT", nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
}

// A write that finds the database locked by another program gives up after this long, so that
// no event-loop thread waits for more than a moment.
constexpr int kBusyTimeoutMs = 100;

// Null with *error set on failure. SQLite usually hands back a handle even then: it carries the
// message and has to be closed. It is null only when memory ran out, and closing null does
// nothing.
sqlite3* OpenConnection(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    *error = "Cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  // The time-out belongs to a connection, not to the database file, so both the writer and the
  // reader get it here.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

}  // namespace

LiveFile::~LiveFile() {
  if (fd >= 0) ::close(fd);
}

// Fixes the checksum of the last pending range, the one still growing. growing implies that
// pending is not empty, which back() relies on. A second call finds growing false and does
// nothing.
void LiveFile::Seal() {
  if (!growing) return;
  pending.back().sum = growing_sum.Hex();
  growing = false;
}

std::string NewGuid() {
  // One random source serves all threads, and drawing from it is not thread-safe, hence the mutex.
  static std::mutex mu;
  static std::random_device rd;
  std::lock_guard<std::mutex> lock(mu);
  unsigned char b[16];
  for (auto& c : b) c = static_cast<unsigned char>(rd());
  // Marks the bytes as a random (version 4) UUID: the high half of byte 6 becomes 4 and the top
  // two bits of byte 8 become 10. For example 0xAB turns into 0x4B, and 0xFF into 0xBF.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters, plus the closing zero.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

std::unique_ptr<Store> Store::Open(const std::string& data_dir, std::string* error) {
  std::error_code ec;
  std::string files_dir = (std::filesystem::path(data_dir) / "files").string();
  std::filesystem::create_directories(files_dir, ec);
  if (ec) {
    *error = "Cannot create data folder " + data_dir + ": " + ec.message();
    return nullptr;
  }
  InstallFlushShadow();
  std::string db_path = (std::filesystem::path(data_dir) / "dataup.db").string();
  sqlite3* db = OpenConnection(db_path, error);
  if (db == nullptr) return nullptr;
  std::string err;
  {
    char* msg = nullptr;
    // The order matters: the tables and the new column are committed under the strict setting from
    // kSchema, and only then is the connection relaxed to NORMAL for everyday commits.
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK || !AddChecksumColumn(db) ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
      err = DbError(db);
    }
    sqlite3_free(msg);
  }
  // Opened after the schema is in place, so its statements find every table. If this open fails,
  // OpenConnection has already filled *error, which is why err is copied only when it holds
  // something.
  sqlite3* reader = err.empty() ? OpenConnection(db_path, error) : nullptr;
  if (reader == nullptr) {
    if (!err.empty()) *error = err + " (" + db_path + ")";
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<Store>(new Store(db, reader, data_dir, files_dir));
}

Store::~Store() {
  {
    std::lock_guard<std::mutex> lock(live_mu_);
    stopping_ = true;
  }
  flush_cv_.notify_all();
  // The flusher is joined before mu_ is taken: holding mu_ here could block a flusher that still
  // needs it, and the join would never return.
  if (flusher_.joinable()) flusher_.join();
  std::lock_guard<std::mutex> lock(mu_);
  // SQLite refuses to close a connection that still has prepared statements. Entries left in the
  // cache would also be found again by a later connection that happened to get the same address.
  ForgetStatements(db_);
  ForgetStatements(reader_);
  sqlite3_close(db_);
  sqlite3_close(reader_);
}

// Runs on the writing connection, so the caller holds mu_. The message comes from DbError rather
// than msg, so that a locked database reads as "busy"; msg is only freed.
std::string Store::Exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = DbError(db_);
    sqlite3_free(msg);
    return text;
  }
  return "";
}

// Runs body inside a transaction whose commit reaches the disk before this returns. The caller
// holds mu_; body returns false to have everything rolled back.
std::string Store::Durably(const std::function<bool()>& body) {
  // The connection flushes the log at every commit while this runs; otherwise only appends'
  // records are committed, and those need not be flushed at once.
  std::string err = Exec("PRAGMA synchronous=FULL");
  // The setting above has to change outside a transaction, so it comes first. IMMEDIATE takes the
  // write lock now, so a lock held by another program shows up before body has done any work.
  if (err.empty()) err = Exec("BEGIN IMMEDIATE");
  if (err.empty()) err = EndTransaction(body());
  // Runs on failure as well, or every later commit would go on paying for a flush. Its result is
  // dropped so that err keeps the first error.
  Exec("PRAGMA synchronous=NORMAL");
  return err;
}

std::string Store::EndTransaction(bool ok) {
  if (ok) return Exec("COMMIT");
  // Read before the rollback, which would replace the connection's last error with its own result.
  std::string err = DbError(db_);
  Exec("ROLLBACK");
  return err;
}

std::string Store::BeginTransaction(std::string* guid) {
  std::lock_guard<std::mutex> lock(mu_);
  *guid = NewGuid();
  // The client builds on this guid from now on, so its row must outlast a crash. The statement
  // ends with the lambda and is reset before the commit.
  return Durably([&] {
    Stmt s(db_, "INSERT INTO transactions (guid, state) VALUES (?, 'open')");
    s.BindText(1, *guid);
    return s.Step() == SQLITE_DONE;
  });
}

// Takes read_mu_ itself, so it cannot be called with that lock held. No row means an unknown guid;
// any result other than a row or the end is a database error and must not be reported as unknown.
std::string Store::CheckOpen(const std::string& guid) {
  std::lock_guard<std::mutex> lock(read_mu_);
  Stmt s(reader_, "SELECT state FROM transactions WHERE guid = ?");
  s.BindText(1, guid);
  int rc = s.Step();
  if (rc == SQLITE_DONE) return "Unknown transaction: " + guid;
  if (rc != SQLITE_ROW) return DbError(reader_);
  if (s.Text(0) != "open") return "Transaction " + guid + " is already committed";
  return "";
}

std::string Store::NewLocation() {
  const std::string g = NewGuid();
  // Appended rather than "F" + substr(...), which GCC 12 at -O3 flags with a false -Wrestrict.
  std::string location = "F";
  // Drops the braces: 36 of the 38 characters are taken, from index 1, giving a file name of 37
  // with the "F".
  location.append(g, 1, g.size() - 2);
  return location;
}

std::string Store::PathOf(const std::string& location) const { return files_dir_ + "/" + location; }

std::string Store::FindFile(const std::string& location, const std::string& transaction_guid,
                            StoredFile* file) {
  {
    // A file being appended to is known open, at the size clients were told.
    std::lock_guard<std::mutex> lock(live_mu_);
    auto it = live_.find(location);
    // A live file of another transaction falls through to the database, which words the refusal.
    // For a match, file_name is left empty.
    if (it != live_.end() && it->second->transaction_guid == transaction_guid) {
      *file = {location, transaction_guid, "", it->second->size};
      return "";
    }
  }
  // Called before read_mu_ is locked below, because CheckOpen locks it too.
  std::string err = CheckOpen(transaction_guid);
  if (!err.empty()) return err;
  std::lock_guard<std::mutex> lock(read_mu_);
  Stmt s(reader_, "SELECT transaction_guid, file_name, size FROM files WHERE location = ?");
  s.BindText(1, location);
  int rc = s.Step();
  if (rc == SQLITE_DONE) return "Unknown location: " + location;
  if (rc != SQLITE_ROW) return DbError(reader_);
  // Knowing a location is not enough: it is usable only with the transaction it was created in.
  if (s.Text(0) != transaction_guid) {
    return "Location " + location + " belongs to another transaction";
  }
  file->location = location;
  file->transaction_guid = s.Text(0);
  file->file_name = s.Text(1);
  file->size = s.Int(2);
  return "";
}

std::string Store::InsertItem(const std::string& kind, const std::string& transaction_guid,
                              const std::string& guid, const std::vector<Field>& fields,
                              const Field& file) {
  std::lock_guard<std::mutex> lock(mu_);
  // file is the field that names the item's uploaded file; an empty key means it has none. If the
  // transaction already has an item of this kind with the same key and value, this is a retry and
  // counts as success without a second row, even when the retry brings a new guid.
  if (!file.first.empty()) {
    Stmt again(db_,
               "SELECT 1 FROM items i JOIN item_fields f ON f.item_guid = i.guid "
               "WHERE i.transaction_guid = ? AND i.kind = ? AND f.key = ? AND f.value = ?");
    again.BindText(1, transaction_guid).BindText(2, kind);
    again.BindText(3, file.first).BindText(4, file.second);
    if (again.Step() == SQLITE_ROW) return "";
  }
  {
    // Item guids are unique across all transactions. Looking first gives a clear message in place
    // of SQLite's constraint error.
    Stmt exists(db_, "SELECT 1 FROM items WHERE guid = ?");
    exists.BindText(1, guid);
    if (exists.Step() == SQLITE_ROW) return "Item " + guid + " already exists";
  }
  // A plain BEGIN, not Durably: this commit is not flushed by itself, but the next durable commit
  // flushes the same log and carries it along.
  std::string err = Exec("BEGIN");
  if (!err.empty()) return err;
  // The transaction may have been committed since the page looked: the item is then refused.
  Stmt item(db_,
            "INSERT INTO items (guid, transaction_guid, kind, seq) SELECT ?, ?, ?, "
            "(SELECT COUNT(*) + 1 FROM items WHERE transaction_guid = ?2) "
            "WHERE EXISTS (SELECT 1 FROM transactions WHERE guid = ?2 AND state = 'open')");
  // The three plain marks are parameters 1 to 3, and ?2 uses the transaction guid again, so three
  // bindings fill the whole statement. seq is the count so far plus one: after two items the next
  // gets 3.
  item.BindText(1, guid).BindText(2, transaction_guid).BindText(3, kind);
  bool ok = item.Step() == SQLITE_DONE;
  // An INSERT whose SELECT yields no row still ends with SQLITE_DONE; only the change count tells.
  // It must be read before another statement on db_ changes rows.
  if (ok && sqlite3_changes(db_) == 0) {
    Exec("ROLLBACK");
    return "Transaction " + transaction_guid + " is already committed";
  }
  // ord keeps the fields in the order sent and lets a key occur twice. The loop stops at the first
  // failure so that EndTransaction reports that error.
  for (size_t i = 0; ok && i < fields.size(); ++i) {
    Stmt f(db_, "INSERT INTO item_fields (item_guid, ord, key, value) VALUES (?, ?, ?, ?)");
    f.BindText(1, guid).Bind(2, static_cast<long long>(i));
    f.BindText(3, fields[i].first).BindText(4, fields[i].second);
    ok = f.Step() == SQLITE_DONE;
  }
  return EndTransaction(ok);
}

std::string Store::SeedAssignment(const std::string& guid, const Assignment& a,
                                  const std::map<std::string, std::string>& parts) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string err = Exec("BEGIN");
  if (!err.empty()) return err;
  bool ok;
  {
    // No column list, so the values follow the order of the columns in kSchema.
    Stmt s(db_, "INSERT OR REPLACE INTO assignments VALUES (?, ?, ?, ?, ?)");
    s.BindText(1, guid).BindText(2, a.claim_number).BindText(3, a.policy_number);
    s.BindText(4, a.company_name).BindText(5, a.basename);
    ok = s.Step() == SQLITE_DONE;
  }
  {
    // Seeding a guid again replaces it whole: a part of the earlier seeding that is missing from
    // parts must not live on.
    Stmt del(db_, "DELETE FROM assignment_parts WHERE guid = ?");
    del.BindText(1, guid);
    ok = ok && del.Step() == SQLITE_DONE;
  }
  for (const auto& [part, data] : parts) {
    if (!ok) break;
    Stmt p(db_, "INSERT INTO assignment_parts (guid, part, data) VALUES (?, ?, ?)");
    // The names are bound as text and the contents as a blob. SQLite does not treat a text and a
    // blob as equal, so a guid bound as a blob would not be found by the text lookups.
    p.BindText(1, guid).BindText(2, part).Bind(3, data);
    ok = p.Step() == SQLITE_DONE;
  }
  return EndTransaction(ok);
}

std::string Store::SeedMie(const std::string& guid, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  // A single statement is a transaction of its own, so no BEGIN is needed.
  Stmt s(db_, "INSERT OR REPLACE INTO mie_files (guid, data) VALUES (?, ?)");
  s.BindText(1, guid).Bind(2, bytes);
  return s.Step() == SQLITE_DONE ? "" : DbError(db_);
}

std::optional<Assignment> Store::FindAssignment(const std::string& guid) {
  std::lock_guard<std::mutex> lock(read_mu_);
  Stmt s(reader_,
         "SELECT claim_number, policy_number, company_name, basename FROM assignments "
         "WHERE guid = ?");
  s.BindText(1, guid);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return Assignment{s.Text(0), s.Text(1), s.Text(2), s.Text(3)};
}

// Three answers: nullopt for an unknown assignment, "" for a known one without this part,
// otherwise the bytes. FindAssignment locks read_mu_ itself and so has to run before the lock
// here.
std::optional<std::string> Store::AssignmentPart(const std::string& guid, const std::string& part) {
  if (!FindAssignment(guid)) return std::nullopt;
  std::lock_guard<std::mutex> lock(read_mu_);
  Stmt s(reader_, "SELECT data FROM assignment_parts WHERE guid = ? AND part = ?");
  s.BindText(1, guid).BindText(2, part);
  return s.Step() == SQLITE_ROW ? s.Text(0) : std::string();
}

std::optional<std::string> Store::Mie(const std::string& guid) {
  std::lock_guard<std::mutex> lock(read_mu_);
  Stmt s(reader_, "SELECT data FROM mie_files WHERE guid = ?");
  s.BindText(1, guid);
  // nullopt keeps an unknown guid apart from a stored file that is empty, which gives "".
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return s.Text(0);
}

nlohmann::json Store::Dump() {
  using nlohmann::json;
  // Held to the end, file hashing included, so this process writes nothing through db_ while the
  // dump is put together; a large store keeps writers waiting.
  std::lock_guard<std::mutex> lock(mu_);
  json out;
  out["transactions"] = json::array();
  Stmt t(db_, "SELECT guid, state FROM transactions ORDER BY rowid", false);
  while (t.Step() == SQLITE_ROW) {
    json tx = {{"guid", t.Text(0)}, {"state", t.Text(1)}};
    tx["items"] = json::array();
    Stmt i(db_, "SELECT guid, kind FROM items WHERE transaction_guid = ? ORDER BY seq", false);
    i.BindText(1, t.Text(0));
    while (i.Step() == SQLITE_ROW) {
      json item = {{"guid", i.Text(0)}, {"kind", i.Text(1)}, {"fields", json::array()}};
      // Each field becomes a [key, value] pair in a list, not a member of an object, so repeated
      // keys and their order survive.
      Stmt f(db_, "SELECT key, value FROM item_fields WHERE item_guid = ? ORDER BY ord", false);
      f.BindText(1, i.Text(0));
      while (f.Step() == SQLITE_ROW) item["fields"].push_back({f.Text(0), f.Text(1)});
      tx["items"].push_back(item);
    }
    tx["files"] = json::array();
    Stmt f(db_,
           "SELECT location, file_name, size FROM files WHERE transaction_guid = ? "
           "ORDER BY rowid",
           false);
    f.BindText(1, t.Text(0));
    while (f.Step() == SQLITE_ROW) {
      std::string path = PathOf(f.Text(0));
      struct stat st {};
      // -1 marks a file that is not there, as opposed to 0 for an empty one. Shown next to the
      // recorded size, it lets a reader spot a record and a file that disagree.
      long long on_disk = ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
      tx["files"].push_back({{"location", f.Text(0)},
                             {"file_name", f.Text(1)},
                             {"size", f.Int(2)},
                             {"size_on_disk", on_disk},
                             {"path", path},
                             {"sha256", FileSha256(path)}});
    }
    out["transactions"].push_back(tx);
  }
  out["assignments"] = json::array();
  Stmt a(db_, "SELECT guid, claim_number, policy_number, company_name, basename FROM assignments",
         false);
  while (a.Step() == SQLITE_ROW) {
    json as = {{"guid", a.Text(0)},          {"claim_number", a.Text(1)},
               {"policy_number", a.Text(2)}, {"company_name", a.Text(3)},
               {"basename", a.Text(4)},      {"parts", json::object()}};
    // Only the length is asked for; the contents of the parts stay out of the dump.
    Stmt p(db_, "SELECT part, length(data) FROM assignment_parts WHERE guid = ?", false);
    p.BindText(1, a.Text(0));
    while (p.Step() == SQLITE_ROW) as["parts"][p.Text(0)] = p.Int(1);
    out["assignments"].push_back(as);
  }
  out["mie_files"] = json::array();
  Stmt m(db_, "SELECT guid, length(data) FROM mie_files", false);
  while (m.Step() == SQLITE_ROW)
    out["mie_files"].push_back({{"guid", m.Text(0)}, {"size", m.Int(1)}});
  return out;
}

}  // namespace dataup
