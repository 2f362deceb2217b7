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
#include "server/spool.h"
#include "server/sqlite_stmt.h"
#include "server/store.h"

namespace dataup {
namespace {

// A file nobody appended to for this long is let go of (its descriptor closed).
constexpr auto kIdleFile = std::chrono::minutes(2);

struct Recorded {
  std::string location;
  long long size;
  std::vector<ByteRange> ranges;
};

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Size of a regular file; -1 when it is missing or not a plain file.
long long SizeOnDisk(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool CreateEmpty(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = SyncData(fd);
  return ::close(fd) == 0 && ok;
}

// Gives every range without its checksum the one of what fd holds there; false when the file
// cannot be read. Written ranges never change, so no lock is needed.
bool SumRanges(int fd, std::vector<ByteRange>* ranges) {
  for (ByteRange& r : *ranges) {
    if (r.sum.empty()) r.sum = FdRangeSum(fd, r.offset, r.size, r.kind);
    if (r.sum.empty()) return false;
  }
  return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string Store::RecordFile(const StoredFile& file, const std::string& sum) {
  // A commit of the transaction either sees this file whole, live and ready to be flushed, or
  // comes first and the file is refused.
  FileLocks::Held txn(&file_locks_, file.transaction_guid);
  auto live = std::make_shared<LiveFile>();
  live->fd = ::open(PathOf(file.location).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (live->fd < 0) return Errno("Cannot store file");
  std::lock_guard<std::mutex> lock(mu_);
  bool open = true;
  // Only the record at size 0 must be durable before the location is answered: the bytes are
  // flushed and recorded with the file's first batch, the folder entry with them.
  std::string err = Durably([&] {
    // The transaction may have been committed while the bytes arrived.
    Stmt s(db_,
           "INSERT INTO files (location, transaction_guid, file_name, size) SELECT ?, ?, ?, 0 "
           "WHERE EXISTS (SELECT 1 FROM transactions WHERE guid = ?2 AND state = 'open')");
    s.BindText(1, file.location).BindText(2, file.transaction_guid).BindText(3, file.file_name);
    if (s.Step() != SQLITE_DONE) return false;
    open = sqlite3_changes(db_) == 1;
    return open;
  });
  if (!open) return "Transaction " + file.transaction_guid + " is already committed";
  if (!err.empty()) return err;
  live->transaction_guid = file.transaction_guid;
  live->size = file.size;
  live->last_append = std::chrono::steady_clock::now();
  if (file.size > 0) {
    live->pending.push_back({0, file.size, sum});
    live->pending_bytes = file.size;
    live->first_pending = live->last_append;
  }
  bool due = false;
  {
    std::lock_guard<std::mutex> live_lock(live_mu_);
    for (auto& entry : live_) {
      LiveFile& other = *entry.second;
      if (other.transaction_guid != file.transaction_guid) continue;
      other.moved_on = true;
      due |= other.named && !other.pending.empty();
    }
    live_[file.location] = live;
  }
  if (due) flush_cv_.notify_one();
  return "";
}

bool Store::RecordRanges(const std::string& location, const std::vector<ByteRange>& ranges) {
  if (ranges.empty()) return true;
  for (const ByteRange& r : ranges) {
    // sha256 is the checksum column of stores written before XXH3; new rows leave it empty.
    Stmt c(
        db_,
        "INSERT INTO file_chunks (location, offset, size, sha256, xxh3) VALUES (?, ?, ?, '', ?)");
    c.BindText(1, location).Bind(2, r.offset).Bind(3, r.size).BindText(4, r.sum);
    if (c.Step() != SQLITE_DONE) return false;
  }
  Stmt s(db_, "UPDATE files SET size = ? WHERE location = ?");
  s.Bind(1, ranges.back().offset + ranges.back().size).BindText(2, location);
  return s.Step() == SQLITE_DONE;
}

std::shared_ptr<LiveFile> Store::Live(const std::string& location,
                                      const std::string& transaction_guid, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(live_mu_);
    auto it = live_.find(location);
    if (it != live_.end()) {
      if (it->second->transaction_guid == transaction_guid) return it->second;
      *error = "Location " + location + " belongs to another transaction";
      return nullptr;
    }
  }
  StoredFile file;
  *error = FindFile(location, transaction_guid, &file);
  if (!error->empty()) return nullptr;
  auto live = std::make_shared<LiveFile>();
  live->transaction_guid = transaction_guid;
  live->size = file.size;
  live->last_append = std::chrono::steady_clock::now();
  const std::string damaged = "Stored file " + location + " is missing or damaged";
  live->fd = ::open(PathOf(location).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (live->fd < 0 || ::fstat(live->fd, &st) != 0 || st.st_size < file.size) {
    *error = damaged;
    return nullptr;
  }
  // Bytes past the record were never acknowledged: a write cut short by a failure.
  if (st.st_size > file.size && ::ftruncate(live->fd, file.size) != 0) {
    *error = Errno("Cannot store file");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(live_mu_);
  live_[location] = live;
  return live;
}

std::string Store::Append(const std::string& location, const std::string& transaction_guid,
                          long long curr_size, const Spool& bytes) {
  FileLocks::Held held(&file_locks_, location);
  std::string err;
  std::shared_ptr<LiveFile> file = Live(location, transaction_guid, &err);
  if (!file) return err;
  // Only this thread changes the file while it holds the lock.
  long long size = file->size;
  if (curr_size != size) {
    // The file already ends with these bytes at curr_size: the client did not hear the answer.
    if (curr_size + bytes.size() == size && bytes.SameAs(file->fd, curr_size)) return "";
    return "CurrSize: " + std::to_string(curr_size) + " differs from the " + std::to_string(size) +
           " bytes stored at " + location;
  }
  if (CrashArmed("half-written")) {
    bytes.CopyTo(file->fd, curr_size, &err, bytes.size() / 2);
    CrashPoint("half-written");
  }
  if (!bytes.CopyTo(file->fd, curr_size, &err)) {
    if (::ftruncate(file->fd, curr_size) != 0) {
      err += "; the unrecorded bytes stay behind the recorded size until the next start";
    }
    return err;
  }
  CrashPoint("written");
  // A body in hand is summed here, for less than reading it back on the flusher would cost, into
  // the growing range; a spooled one is left to the flusher. Only this thread changes growing.
  const std::string* in_hand = bytes.in_memory();
  if (in_hand != nullptr) {
    if (!file->growing) file->growing_sum.Reset();
    file->growing_sum.Update(in_hand->data(), in_hand->size());
  }
  bool due;
  {
    std::lock_guard<std::mutex> lock(live_mu_);
    if (file->pending.empty()) file->first_pending = std::chrono::steady_clock::now();
    if (in_hand != nullptr && file->growing) {
      file->pending.back().size += bytes.size();
    } else {
      file->pending.push_back({curr_size, bytes.size(), ""});
    }
    file->growing = in_hand != nullptr;
    file->pending_bytes += bytes.size();
    file->size = curr_size + bytes.size();
    file->last_append = std::chrono::steady_clock::now();
    due = file->pending_bytes >= kFlushBytes;
  }
  if (due) flush_cv_.notify_one();
  return "";
}

void Store::StartFlushing() {
  if (!flusher_.joinable()) flusher_ = std::thread([this] { FlushLoop(); });
}

void Store::FlushSoon(const std::string& location) {
  bool due;
  {
    std::lock_guard<std::mutex> lock(live_mu_);
    auto it = live_.find(location);
    if (it == live_.end()) return;
    it->second->named = true;
    due = it->second->moved_on;
  }
  if (due) flush_cv_.notify_one();
}

void Store::FlushLoop() {
  std::unique_lock<std::mutex> lock(live_mu_);
  while (!stopping_) {
    flush_cv_.wait_for(lock, kFlushQuiet / 2);
    auto now = std::chrono::steady_clock::now();
    std::vector<std::string> due, idle;
    for (const auto& [location, file] : live_) {
      // A file whose client has moved on is flushed while the upload goes on, not at the commit.
      if (!file->pending.empty() &&
          ((file->named && file->moved_on) || file->pending_bytes >= kFlushBytes ||
           now - file->first_pending >= kFlushAge || now - file->last_append >= kFlushQuiet)) {
        due.push_back(location);
      } else if (file->pending.empty() && now - file->last_append >= kIdleFile) {
        idle.push_back(location);
      }
    }
    lock.unlock();
    FlushFiles(due);
    for (const std::string& location : idle) ForgetIdle(location);
    lock.lock();
  }
}

void Store::ForgetIdle(const std::string& location) {
  FileLocks::Held held(&file_locks_, location);
  std::lock_guard<std::mutex> lock(live_mu_);
  auto it = live_.find(location);
  if (it != live_.end() && it->second->pending.empty() &&
      std::chrono::steady_clock::now() - it->second->last_append >= kIdleFile) {
    live_.erase(it);
  }
}

void Store::FlushFiles(const std::vector<std::string>& locations) {
  // The flushes and the checksums run outside every lock, so that appends go on while they wait for
  // the disk; they cover every byte written before they start.
  struct Batch {
    std::string location;
    std::shared_ptr<LiveFile> file;
    std::vector<ByteRange> ranges;
  };
  std::vector<Batch> batches;
  bool new_names = false;
  for (const std::string& location : locations) {
    // The growing range is ended under the file's lock, between two appends.
    FileLocks::Held held(&file_locks_, location);
    std::lock_guard<std::mutex> lock(live_mu_);
    auto it = live_.find(location);
    if (it == live_.end() || it->second->pending.empty()) continue;
    it->second->Seal();
    batches.push_back({location, it->second, it->second->pending});
    new_names |= !it->second->name_on_disk;
  }
  // Every file's bytes set off for the disk together, and are summed while they travel.
  for (const Batch& b : batches) StartSync(b.file->fd);
  std::erase_if(
      batches, [](Batch& b) { return !SumRanges(b.file->fd, &b.ranges) || !SyncData(b.file->fd); });
  // New names are on the disk once their folder is: one flush for all of them.
  if (batches.empty() || (new_names && !SyncDir(FilesDir()))) return;
  // Appends only add ranges behind these, and a commit takes the pending ranges under mu_ too.
  std::lock_guard<std::mutex> db_lock(mu_);
  if (!Exec("BEGIN").empty()) return;
  std::vector<const Batch*> recorded;
  bool ok = true;
  for (const Batch& b : batches) {
    {
      std::lock_guard<std::mutex> lock(live_mu_);
      auto it = live_.find(b.location);
      // Committed meanwhile: the commit has flushed and recorded it.
      if (it == live_.end() || it->second != b.file) continue;
    }
    ok = RecordRanges(b.location, b.ranges);
    if (!ok) break;
    recorded.push_back(&b);
  }
  if (!EndTransaction(ok).empty()) return;
  std::lock_guard<std::mutex> lock(live_mu_);
  for (const Batch* b : recorded) {
    LiveFile* file = b->file.get();
    file->name_on_disk = true;
    file->pending.erase(file->pending.begin(),
                        file->pending.begin() + static_cast<long>(b->ranges.size()));
    file->pending_bytes = 0;
    for (const ByteRange& r : file->pending) file->pending_bytes += r.size;
    file->first_pending = std::chrono::steady_clock::now();
  }
}

std::string Store::Commit(const std::string& guid) {
  // No new file of the transaction may be recorded between the flush and the commit's record.
  FileLocks::Held txn(&file_locks_, guid);
  std::string err = CheckOpen(guid);
  if (err.ends_with(" is already committed")) return "";
  if (!err.empty()) return err;
  std::vector<std::string> locations;
  {
    std::lock_guard<std::mutex> lock(read_mu_);
    Stmt s(reader_, "SELECT location FROM files WHERE transaction_guid = ? ORDER BY location");
    s.BindText(1, guid);
    while (s.Step() == SQLITE_ROW) locations.push_back(s.Text(0));
  }
  // No append may slip in between the flush and the commit's record.
  std::vector<std::unique_ptr<FileLocks::Held>> held;
  std::vector<std::pair<std::string, std::shared_ptr<LiveFile>>> live;
  std::vector<std::vector<ByteRange>> ranges;  // each live file's pending ranges
  for (const std::string& location : locations) {
    held.push_back(std::make_unique<FileLocks::Held>(&file_locks_, location));
    std::lock_guard<std::mutex> lock(live_mu_);
    auto it = live_.find(location);
    if (it != live_.end()) {
      it->second->Seal();
      live.emplace_back(location, it->second);
      ranges.push_back(it->second->pending);
    }
  }
  for (size_t i = 0; i < live.size(); ++i) {
    if (!ranges[i].empty()) StartSync(live[i].second->fd);
  }
  for (size_t i = 0; i < live.size(); ++i) {
    if (!ranges[i].empty() &&
        (!SumRanges(live[i].second->fd, &ranges[i]) || !SyncData(live[i].second->fd))) {
      return Errno("Cannot store file " + live[i].first);
    }
  }
  // New files' names are flushed with their first batch, which an empty file never has.
  if (!locations.empty() && !SyncDir(FilesDir())) return Errno("Cannot store the files' names");
  std::lock_guard<std::mutex> db_lock(mu_);
  err = Durably([&] {
    for (size_t i = 0; i < live.size(); ++i) {
      // The flusher may have recorded the first of them since; none were added.
      std::vector<ByteRange> left(ranges[i].end() - live[i].second->pending.size(),
                                  ranges[i].end());
      if (!RecordRanges(live[i].first, left)) return false;
    }
    Stmt s(db_, "UPDATE transactions SET state = 'committed' WHERE guid = ?");
    s.BindText(1, guid);
    return s.Step() == SQLITE_DONE;
  });
  if (!err.empty()) return err;
  std::lock_guard<std::mutex> lock(live_mu_);
  for (const auto& entry : live) live_.erase(entry.first);
  return "";
}

namespace {

// Every recorded file with its ranges.
std::vector<Recorded> LoadRecorded(sqlite3* db) {
  std::vector<Recorded> out;
  Stmt f(db, "SELECT location, size FROM files ORDER BY rowid", false);
  while (f.Step() == SQLITE_ROW) out.push_back({f.Text(0), f.Int(1), {}});
  for (Recorded& r : out) {
    // Rows written before XXH3 have only their SHA-256.
    Stmt c(db,
           "SELECT offset, size, COALESCE(xxh3, sha256), xxh3 IS NULL FROM file_chunks "
           "WHERE location = ? ORDER BY offset",
           false);
    c.BindText(1, r.location);
    while (c.Step() == SQLITE_ROW) {
      r.ranges.push_back(
          {c.Int(0), c.Int(1), c.Text(2), c.Int(3) ? SumKind::kSha256 : SumKind::kXxh3});
    }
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
  bool recreated = false;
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
    } else if (on_disk < 0 && r.size == 0) {
      // A new file whose name a power cut took before its first flush: its client starts it over.
      bool made = CreateEmpty(path);
      notes.push_back(r.location + ": missing, recorded empty, " +
                      (made ? "made again" : Errno("cannot be made again")));
      recreated |= made;
    } else if (on_disk < r.size) {
      notes.push_back(r.location + ": damaged, " +
                      (on_disk < 0 ? "missing" : std::to_string(on_disk) + " bytes on disk") +
                      " of " + std::to_string(r.size) + " recorded");
    }
  }
  if (recreated && !SyncDir(FilesDir()))
    notes.push_back(Errno("The files' folder cannot be flushed"));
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
    for (const ByteRange& range : r.ranges) {
      if (range.offset != next) break;
      next += range.size;
      if (FileRangeSum(path, range.offset, range.size, range.kind) != range.sum) {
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
