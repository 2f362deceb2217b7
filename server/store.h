// The reference server's storage: an SQLite database "dataup.db" plus one file per stored upload in
// the folder "files" of the data folder. Uploaded files are named by their server location, never
// by a name a client sent. Every method is safe to call from several threads; each returns "" on
// success or a message that says why it refused.
//
// A file's recorded size is what clients were told is stored. Bytes reach the disk before the
// record grows, so a crash leaves at most unrecorded bytes behind the recorded size (cut off by
// Recover) and never a record of bytes that are not there. Each stored range is recorded with its
// SHA-256, which Check compares with the disk.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/fields.h"
#include "server/file_locks.h"

struct sqlite3;

namespace dataup {

class Spool;

struct StoredFile {
  std::string location;
  std::string transaction_guid;
  std::string file_name;
  long long size = 0;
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

  std::string BeginTransaction(std::string* guid);
  // "" when guid names a transaction that is still open.
  std::string CheckOpen(const std::string& guid);
  std::string Commit(const std::string& guid);

  // A fresh location and the path its bytes are written to before the file is recorded.
  std::string NewLocation();
  std::string PathOf(const std::string& location) const;
  // The folder of the stored files, also home of the temporary files of requests.
  std::string FilesDir() const;
  // Records a new file whose size bytes, with SHA-256 sha256, are already at PathOf(location).
  std::string RecordFile(const StoredFile& file, const std::string& sha256);
  // The file at location when it belongs to the open transaction transaction_guid.
  std::string FindFile(const std::string& location, const std::string& transaction_guid,
                       StoredFile* file);
  // Appends bytes (SHA-256 sha256) to the file at location when curr_size is its recorded size,
  // under the file's lock: written, flushed to disk, then recorded. A refusal leaves the recorded
  // bytes as they were. Bytes identical to the last stored range at curr_size (a retry whose
  // reply was lost) are answered "" without being written again.
  std::string Append(const std::string& location, const std::string& transaction_guid,
                     long long curr_size, const Spool& bytes, const std::string& sha256);

  // For start-up, before any request: removes what unfinished requests left (partial files, files
  // never recorded) and cuts every file back to its recorded size. Returns one line per repair
  // and per damage it cannot repair.
  std::vector<std::string> Recover();
  // Compares every recorded file with the disk: size, and the SHA-256 of each recorded range.
  // Returns one line per problem; empty when the store is sound.
  std::vector<std::string> Check();

  // Records an item with every field of its request, in order. kind: "image", "attachment",
  // "printdoc" or "estimate".
  std::string InsertItem(const std::string& kind, const std::string& transaction_guid,
                         const std::string& guid, const std::vector<Field>& fields);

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
  Store(sqlite3* db, std::string data_dir) : db_(db), data_dir_(std::move(data_dir)) {}
  std::string Exec(const std::string& sql);
  // The recorded size and the SHA-256 of the last recorded range, -1 size when unknown.
  std::string LastRange(const std::string& location, long long* offset, long long* size,
                        std::string* sha256);
  std::string RecordAppend(const std::string& location, long long curr_size, long long len,
                           const std::string& sha256);

  FileLocks file_locks_;
  std::mutex mu_;
  sqlite3* db_;
  std::string data_dir_;
};

// A new braced upper-case GUID text.
std::string NewGuid();

}  // namespace dataup
