// The reference server's storage: an SQLite database "dataup.db" plus one file per stored upload in
// the folder "files" of the data folder. Uploaded files are named by their server location, never
// by a name a client sent. Every method is safe to call from several threads; each returns "" on
// success or a message that says why it refused.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/fields.h"

struct sqlite3;

namespace dataup {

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
  std::string RecordFile(const StoredFile& file);
  // The file at location when it belongs to the open transaction transaction_guid.
  std::string FindFile(const std::string& location, const std::string& transaction_guid,
                       StoredFile* file);
  std::string SetFileSize(const std::string& location, long long size);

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

  std::mutex mu_;
  sqlite3* db_;
  std::string data_dir_;
};

// A new braced upper-case GUID text.
std::string NewGuid();
// Hex SHA-256 of a file; "" when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace dataup
