// The reference server's storage: an SQLite database "dataup.db" plus one file per stored upload in
// the folder "files" of the data folder. Uploaded files are named by their server location, never
// by a name a client sent. Every method is safe to call from several threads; each returns "" on
// success or a message that says why it refused.
//
// What the store promises is the committed transaction: Commit answers "" only once every file of
// the transaction and its records are on the disk. The record of a new transaction, and of a new
// file at size 0, are on the disk before they are answered too. A file's bytes, its first ones
// included, are written at once but flushed and recorded in batches (at Commit, and at the latest
// every kFlushBytes or kFlushAge of a file, kFlushQuiet after its last append, or once an item
// names it and the next file of its transaction is recorded): a crash or power cut may take the
// bytes since a file's last flush, and Recover cuts the file back to its record (makes it again,
// empty, when its name went too); the client sees the size it expected differ at its next append
// and starts the file over. Bytes reach the disk before the record grows, so a record never names
// bytes that are not there. Each stored range is recorded with its checksum (range_sum.h), which
// Check compares with the disk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/fields.h"
#include "server/file_locks.h"
#include "server/range_sum.h"

struct sqlite3;

namespace dataup {

class Spool;

struct StoredFile {
  std::string location;
  std::string transaction_guid;
  std::string file_name;
  long long size = 0;
};

struct ByteRange {
  long long offset = 0, size = 0;
  std::string sum;  // hex checksum of the bytes; "" until they are read back
  SumKind kind = SumKind::kXxh3;
};

// A file being appended to: its bytes are written at once, their records wait for the next flush.
// Members but fd and growing_sum are guarded by the store's live_mu_; writers also hold the file's
// lock.
//
// Appends held in memory that follow each other make one pending range, summed as they come, so
// that a flush records a few ranges rather than one for every append: the last pending range
// grows until a flush or a commit takes it (Seal). A spooled append is a range of its own.
struct LiveFile {
  LiveFile() = default;
  LiveFile(const LiveFile&) = delete;
  LiveFile& operator=(const LiveFile&) = delete;
  ~LiveFile();
  // Ends the growing range, giving it its sum; the caller holds the file's lock and live_mu_.
  void Seal();
  int fd = -1;
  std::string transaction_guid;
  long long size = 0;              // what clients were told is stored
  std::vector<ByteRange> pending;  // written, not yet flushed nor recorded
  bool growing = false;            // the last pending range takes the next append held in memory
  RangeSum growing_sum;            // its bytes so far; only the file's lock guards it
  long long pending_bytes = 0;
  std::chrono::steady_clock::time_point first_pending;
  std::chrono::steady_clock::time_point last_append;
  bool name_on_disk = false;  // the folder holding its name is known flushed
  bool named = false;         // an item names it: the file is whole
  bool moved_on = false;      // a later file of its transaction is recorded
};

struct Assignment {
  std::string claim_number, policy_number, company_name, basename;
};

class Store {
 public:
  // Opens or creates the store in data_dir; nullptr with *error set when it cannot.
  static std::unique_ptr<Store> Open(const std::string& data_dir, std::string* error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Unflushed appends wait at most this long or this much before they are flushed, and no longer
  // than kFlushQuiet once nobody appends to their file.
  static constexpr auto kFlushAge = std::chrono::seconds(1);
  static constexpr long long kFlushBytes = 4 << 20;
  static constexpr auto kFlushQuiet = std::chrono::milliseconds(100);
  // Flushes appends in the background from now on, until the store is closed.
  void StartFlushing();
  // The file at location is whole (an item names it): its appends are flushed as soon as the
  // client has moved on to the transaction's next file rather than after kFlushQuiet, so that the
  // commit finds them on the disk. Not before: the durable record of that next file would wait
  // for them, the disk writing the journal that holds both.
  void FlushSoon(const std::string& location);

  std::string BeginTransaction(std::string* guid);
  // "" when guid names a transaction that is still open.
  std::string CheckOpen(const std::string& guid);
  // Flushes every file of the transaction, then records it committed. A transaction already
  // committed is answered "" again: the client did not hear the first answer.
  std::string Commit(const std::string& guid);

  // A fresh location and the path its bytes are written to before the file is recorded.
  std::string NewLocation();
  std::string PathOf(const std::string& location) const;
  // The folder of the stored files, also home of the temporary files of requests.
  const std::string& FilesDir() const { return files_dir_; }
  // Records a new file whose size bytes, with XXH3-128 sum, are written at PathOf(location);
  // refused when the transaction is no longer open. The record (at size 0) is on the disk when
  // this returns ""; the bytes and the name are flushed and recorded like appends.
  std::string RecordFile(const StoredFile& file, const std::string& sum);
  // The file at location when it belongs to the open transaction transaction_guid.
  std::string FindFile(const std::string& location, const std::string& transaction_guid,
                       StoredFile* file);
  // Appends bytes to the file at location when curr_size is its stored size, under the file's
  // lock: written at once (summed too when held in memory), flushed and recorded with the next
  // batch. A refusal leaves the stored bytes as they were. Bytes the file already ends with at
  // curr_size (a retry whose reply was lost) are answered "" without being written again.
  std::string Append(const std::string& location, const std::string& transaction_guid,
                     long long curr_size, const Spool& bytes);

  // For start-up, before any request: removes what unfinished requests left (partial files, files
  // never recorded) and cuts every file back to its recorded size. Returns one line per repair
  // and per damage it cannot repair.
  std::vector<std::string> Recover();
  // Compares every recorded file with the disk: size, and the checksum of each recorded range.
  // Returns one line per problem; empty when the store is sound.
  std::vector<std::string> Check();

  // Records an item with every field of its request, in order. kind: "image", "attachment",
  // "printdoc" or "estimate"; file: the field that names the item's (first) stored file. A second
  // item of the same kind naming the same file in the transaction (a retry whose reply was lost)
  // is answered "" and stores nothing; any other is refused once the transaction is not open.
  std::string InsertItem(const std::string& kind, const std::string& transaction_guid,
                         const std::string& guid, const std::vector<Field>& fields,
                         const Field& file);

  std::string SeedAssignment(const std::string& guid, const Assignment& a,
                             const std::map<std::string, std::string>& parts);
  std::string SeedMie(const std::string& guid, const std::string& bytes);
  std::optional<Assignment> FindAssignment(const std::string& guid);
  // nullopt when the assignment is unknown; "" for a part it does not have.
  std::optional<std::string> AssignmentPart(const std::string& guid, const std::string& part);
  std::optional<std::string> Mie(const std::string& guid);

  // Everything stored, for "dump --json"; files carry their size on disk and SHA-256.
  nlohmann::json Dump();

 private:
  Store(sqlite3* db, sqlite3* reader, std::string data_dir, std::string files_dir)
      : db_(db),
        reader_(reader),
        data_dir_(std::move(data_dir)),
        files_dir_(std::move(files_dir)) {}
  std::string Exec(const std::string& sql);
  // Runs body inside one SQL transaction that is on the disk when this returns "".
  std::string Durably(const std::function<bool()>& body);
  // The file being appended to at location, loaded when it is not yet; the caller holds its lock.
  std::shared_ptr<LiveFile> Live(const std::string& location, const std::string& transaction_guid,
                                 std::string* error);
  // Flushes and records the appends of these files, together.
  void FlushFiles(const std::vector<std::string>& locations);
  // Lets go of the file at location when all of it is recorded and nobody appended for a while
  // (a transaction left open); the next append loads it again.
  void ForgetIdle(const std::string& location);
  void FlushLoop();
  // Records ranges of the file at location, which are on the disk with their checksum; the caller
  // holds mu_ inside BEGIN.
  bool RecordRanges(const std::string& location, const std::vector<ByteRange>& ranges);
  // Ends the SQL transaction begun with Exec("BEGIN"): commits when ok, else rolls back and
  // returns the database's error.
  std::string EndTransaction(bool ok);

  FileLocks file_locks_;
  std::mutex mu_;  // db_, the connection that writes
  sqlite3* db_;
  std::mutex read_mu_;  // reader_: reads never wait behind a write or a busy database
  sqlite3* reader_;
  std::string data_dir_;
  std::string files_dir_;
  std::mutex live_mu_;
  std::map<std::string, std::shared_ptr<LiveFile>> live_;
  std::condition_variable flush_cv_;
  bool stopping_ = false;
  std::thread flusher_;
};

// A new braced upper-case GUID text.
std::string NewGuid();

}  // namespace dataup
