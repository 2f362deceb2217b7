// The file side of the store: recording new files, appending to them, and the repair and check
// of what is on disk against what was recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "server/crash_points.h"
#include "server/disk_sync.h"
#include "server/sha256.h"
#include "server/spool.h"
#include "server/sqlite_stmt.h"
#include "server/store.h"

namespace dataup {
namespace {

struct Range {
  long long offset, size;
  std::string sha256;
};

struct Recorded {
  std::string location;
  long long size;
  std::vector<Range> ranges;
};

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Size of a regular file; -1 when it is missing or not a plain file.
long long SizeOnDisk(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string Store::FilesDir() const {
  return (std::filesystem::path(data_dir_) / "files").string();
}

std::string Store::RecordFile(const StoredFile& file, const std::string& sha256) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string err = Exec("BEGIN");
  if (!err.empty()) return err;
  bool ok;
  {
    Stmt s(db_,
           "INSERT INTO files (location, transaction_guid, file_name, size) VALUES (?, ?, ?, ?)");
    s.BindText(1, file.location).BindText(2, file.transaction_guid).BindText(3, file.file_name);
    s.Bind(4, file.size);
    ok = s.Step() == SQLITE_DONE;
  }
  if (ok) {
    Stmt c(db_, "INSERT INTO file_chunks (location, offset, size, sha256) VALUES (?, 0, ?, ?)");
    c.BindText(1, file.location).Bind(2, file.size).BindText(3, sha256);
    ok = c.Step() == SQLITE_DONE;
  }
  return EndTransaction(ok);
}

std::string Store::LastRange(const std::string& location, long long* offset, long long* size,
                             std::string* sha256) {
  std::lock_guard<std::mutex> lock(mu_);
  Stmt s(db_,
         "SELECT offset, size, sha256 FROM file_chunks WHERE location = ? "
         "ORDER BY offset DESC LIMIT 1");
  s.BindText(1, location);
  int rc = s.Step();
  if (rc == SQLITE_DONE) {
    *size = -1;
    return "";
  }
  if (rc != SQLITE_ROW) return DbError(db_);
  *offset = s.Int(0);
  *size = s.Int(1);
  *sha256 = s.Text(2);
  return "";
}

std::string Store::RecordAppend(const std::string& location, long long curr_size, long long len,
                                const std::string& sha256) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string err = Exec("BEGIN");
  if (!err.empty()) return err;
  bool ok;
  {
    // The transaction may have been committed while the bytes were written.
    Stmt s(db_,
           "UPDATE files SET size = ?1 + ?2 WHERE location = ?3 AND size = ?1 AND "
           "transaction_guid IN (SELECT guid FROM transactions WHERE state = 'open')");
    s.Bind(1, curr_size).Bind(2, len).BindText(3, location);
    ok = s.Step() == SQLITE_DONE;
  }
  if (ok && sqlite3_changes(db_) != 1) {
    Exec("ROLLBACK");
    return "The transaction of " + location + " was committed during the append";
  }
  if (ok) {
    Stmt c(db_, "INSERT INTO file_chunks (location, offset, size, sha256) VALUES (?, ?, ?, ?)");
    c.BindText(1, location).Bind(2, curr_size).Bind(3, len).BindText(4, sha256);
    ok = c.Step() == SQLITE_DONE;
  }
  return EndTransaction(ok);
}

std::string Store::Append(const std::string& location, const std::string& transaction_guid,
                          long long curr_size, const Spool& bytes, const std::string& sha256) {
  FileLocks::Held held(&file_locks_, location);
  StoredFile file;
  std::string err = FindFile(location, transaction_guid, &file);
  if (!err.empty()) return err;
  const std::string damaged = "Stored file " + location + " is missing or damaged";
  int fd = ::open(PathOf(location).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return damaged;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < file.size) return damaged;

  if (curr_size != file.size) {
    long long offset = 0, size = -1;
    std::string last;
    err = LastRange(location, &offset, &size, &last);
    if (!err.empty()) return err;
    if (offset == curr_size && size == bytes.size() && last == sha256 &&
        offset + size == file.size) {
      return "";  // already stored: the client did not hear the answer
    }
    return "CurrSize: " + std::to_string(curr_size) + " differs from the " +
           std::to_string(file.size) + " bytes stored at " + location;
  }
  // Bytes past the record were never acknowledged: a write cut short by a failure.
  if (st.st_size > file.size && ::ftruncate(fd, file.size) != 0) {
    return Errno("Cannot store file");
  }
  if (CrashArmed("half-written")) {
    bytes.CopyTo(fd, curr_size, &err, bytes.size() / 2);
    CrashPoint("half-written");
  }
  if (!bytes.CopyTo(fd, curr_size, &err)) {
  } else if (!SyncData(fd)) {
    err = Errno("Cannot store file");
  } else {
    CrashPoint("written");
    err = RecordAppend(location, curr_size, bytes.size(), sha256);
  }
  if (!err.empty() && ::ftruncate(fd, curr_size) != 0) {
    err += "; the unrecorded bytes stay behind the recorded size until the next start";
  }
  return err;
}

namespace {

// Every recorded file with its ranges.
std::vector<Recorded> LoadRecorded(sqlite3* db) {
  std::vector<Recorded> out;
  Stmt f(db, "SELECT location, size FROM files ORDER BY rowid", false);
  while (f.Step() == SQLITE_ROW) out.push_back({f.Text(0), f.Int(1), {}});
  for (Recorded& r : out) {
    Stmt c(db, "SELECT offset, size, sha256 FROM file_chunks WHERE location = ? ORDER BY offset",
           false);
    c.BindText(1, r.location);
    while (c.Step() == SQLITE_ROW) r.ranges.push_back({c.Int(0), c.Int(1), c.Text(2)});
  }
  return out;
}

// Files in the folder that no record names: uploads cut short, or never recorded.
std::vector<std::string> Unrecorded(const std::string& dir, const std::vector<Recorded>& files) {
  std::set<std::string> known;
  for (const Recorded& r : files) known.insert(r.location);
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (!known.count(name)) out.push_back(name);
  }
  return out;
}

std::string Describe(const std::string& name) {
  return EndsWith(name, ".part") ? name + ": an upload that did not finish"
                                 : name + ": a file without a record";
}

}  // namespace

std::vector<std::string> Store::Recover() {
  std::vector<Recorded> files;
  {
    std::lock_guard<std::mutex> lock(mu_);
    files = LoadRecorded(db_);
  }
  std::vector<std::string> notes;
  for (const std::string& name : Unrecorded(FilesDir(), files)) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(FilesDir()) / name, ec);
    notes.push_back(Describe(name) + (ec ? ", cannot be removed: " + ec.message() : ", removed"));
  }
  for (const Recorded& r : files) {
    std::string path = PathOf(r.location);
    long long on_disk = SizeOnDisk(path);
    if (on_disk > r.size) {
      bool cut = ::truncate(path.c_str(), r.size) == 0;
      notes.push_back(r.location + ": " + std::to_string(on_disk - r.size) + " unrecorded bytes " +
                      (cut ? "cut off" : Errno("cannot be cut off")));
    } else if (on_disk < r.size) {
      notes.push_back(r.location + ": damaged, " +
                      (on_disk < 0 ? "missing" : std::to_string(on_disk) + " bytes on disk") +
                      " of " + std::to_string(r.size) + " recorded");
    }
  }
  return notes;
}

std::vector<std::string> Store::Check() {
  std::vector<Recorded> files;
  {
    std::lock_guard<std::mutex> lock(mu_);
    files = LoadRecorded(db_);
  }
  std::vector<std::string> problems;
  for (const std::string& name : Unrecorded(FilesDir(), files)) problems.push_back(Describe(name));
  for (const Recorded& r : files) {
    std::string path = PathOf(r.location);
    long long on_disk = SizeOnDisk(path);
    if (on_disk != r.size) {
      problems.push_back(r.location + ": " +
                         (on_disk < 0 ? "missing" : std::to_string(on_disk) + " bytes on disk") +
                         ", " + std::to_string(r.size) + " recorded");
      continue;
    }
    // Files recorded before ranges were kept have none; their size is all there is to check.
    long long next = 0;
    for (const Range& range : r.ranges) {
      if (range.offset != next) break;
      next += range.size;
      if (FileRangeSha256(path, range.offset, range.size) != range.sha256) {
        problems.push_back(r.location + ": bytes " + std::to_string(range.offset) + " to " +
                           std::to_string(next) + " differ from what was stored");
      }
    }
    if (!r.ranges.empty() && next != r.size) {
      problems.push_back(r.location + ": the recorded ranges do not cover its " +
                         std::to_string(r.size) + " bytes");
    }
  }
  return problems;
}

}  // namespace dataup
