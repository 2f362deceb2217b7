/*
 * Flushes file data and folder names to the disk and, when a shadow folder is set, copies what was
 * flushed. File contents go under data by inode number, folder listings under names as lines of
 * name and inode, database files under db by file name. RestoreShadow joins listing and contents
 * again through the inode. The database's own flushes are caught by a SQLite VFS wrapped around
 * the default one. One mutex covers the recorder's writes, whichever way they come in.
 */
#include "server/disk_sync.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace dataup {
namespace fs = std::filesystem;
namespace {

// The recorder's folder, "" when flushes are not recorded.
const std::string& ShadowDir() {
  static const std::string dir = [] {
    const char* d = std::getenv("DATAUP_FLUSH_SHADOW");
    return std::string(d ? d : "");
  }();
  return dir;
}

std::mutex& ShadowMutex() {
  static std::mutex mu;
  return mu;
}

// Copies what fd holds now to path, replacing it.
void CopyOut(int fd, const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    out.write(buf, n);
    at += n;
  }
}

void RecordData(int fd) {
  struct stat st {};
  if (ShadowDir().empty() || ::fstat(fd, &st) != 0) return;
  // fd may be open for writing only.
  int readable = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (readable < 0) return;
  std::lock_guard<std::mutex> lock(ShadowMutex());
  // Named by inode because a file can be renamed after its data is flushed: contents saved as
  // data/4711 still match a listing line "a.bin 4711".
  CopyOut(readable, fs::path(ShadowDir()) / "data" / std::to_string(st.st_ino));
  ::close(readable);
}

void RecordNames(const std::string& dir) {
  if (ShadowDir().empty()) return;
  std::lock_guard<std::mutex> lock(ShadowMutex());
  // Only the last part of dir names the listing: /srv/store/files is written to names/files, where
  // RestoreShadow looks.
  fs::path listing = fs::path(ShadowDir()) / "names" / fs::path(dir).filename();
  fs::create_directories(listing.parent_path());
  std::ofstream out(listing, std::ios::trunc);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0) {
      out << entry.path().filename().string() << ' ' << st.st_ino << '\n';
    }
  }
}

// The database's files pass through this layer to the default one; a sync also copies the file.
struct ShadowFile {
  // Must stay first: SQLite holds a pointer to this member, and the methods cast it back to
  // ShadowFile.
  sqlite3_file base;
  sqlite3_file* real;
  // On the heap because SQLite hands over raw memory and runs no constructor; ShadowClose frees
  // it.
  std::string* path;
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShadowFile*>(f)->real; }

int ShadowClose(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShadowFile*>(f);
  int rc = s->real->pMethods ? s->real->pMethods->xClose(s->real) : SQLITE_OK;
  delete s->path;
  return rc;
}

int ShadowSync(sqlite3_file* f, int flags) {
  auto* s = reinterpret_cast<ShadowFile*>(f);
  int rc = s->real->pMethods->xSync(s->real, flags);
  if (rc == SQLITE_OK) {
    int fd = ::open(s->path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      std::lock_guard<std::mutex> lock(ShadowMutex());
      CopyOut(fd, fs::path(ShadowDir()) / "db" / fs::path(*s->path).filename());
      ::close(fd);
    }
  }
  return rc;
}

int ShadowOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
  auto* s = reinterpret_cast<ShadowFile*>(f);
  // The real file lives right behind this struct, in the room InstallFlushShadow adds to szOsFile.
  s->real = reinterpret_cast<sqlite3_file*>(s + 1);
  s->path = nullptr;
  // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so it stays
  // null until the real open has succeeded.
  s->base.pMethods = nullptr;
  int rc = g_real->xOpen(g_real, name, s->real, flags, out);
  if (rc != SQLITE_OK) return rc;
  static std::once_flag once;
  std::call_once(once, [&] {
    const sqlite3_io_methods* m = s->real->pMethods;
    // Starts as a copy of the first opened file's table, so that its version and its null members
    // carry over; FORWARD replaces just the members that are set.
    g_methods = *m;
    g_methods.xClose = ShadowClose;
    g_methods.xSync = ShadowSync;
    // Every other call goes straight to the real file.
#define FORWARD(member)                               \
  if (m->member)                                      \
  g_methods.member = [](sqlite3_file* x, auto... a) { \
    return Real(x)->pMethods->member(Real(x), a...);  \
  }
    FORWARD(xRead);
    FORWARD(xWrite);
    FORWARD(xTruncate);
    FORWARD(xFileSize);
    FORWARD(xLock);
    FORWARD(xUnlock);
    FORWARD(xCheckReservedLock);
    FORWARD(xFileControl);
    FORWARD(xSectorSize);
    FORWARD(xDeviceCharacteristics);
    FORWARD(xShmMap);
    FORWARD(xShmLock);
    FORWARD(xShmBarrier);
    FORWARD(xShmUnmap);
    FORWARD(xFetch);
    FORWARD(xUnfetch);
#undef FORWARD
  });
  s->path = new std::string(name ? name : "");
  s->base.pMethods = &g_methods;
  return SQLITE_OK;
}

int ShadowDelete(sqlite3_vfs*, const char* name, int sync_dir) {
  int rc = g_real->xDelete(g_real, name, sync_dir);
  // Without a directory sync a power cut could bring the file back, so its copy then stays.
  if (rc == SQLITE_OK && sync_dir) {
    std::lock_guard<std::mutex> lock(ShadowMutex());
    std::error_code ec;
    fs::remove(fs::path(ShadowDir()) / "db" / fs::path(name).filename(), ec);
  }
  return rc;
}

}  // namespace

bool SyncData(int fd) {
  if (::fdatasync(fd) != 0) return false;
  RecordData(fd);
  return true;
}

void StartSync(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  if (ok) RecordNames(dir);
  return ok;
}

void InstallFlushShadow() {
  // A second call must stop here: sqlite3_vfs_find would return this layer, which would then wrap
  // itself.
  if (ShadowDir().empty() || g_real != nullptr) return;
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = *g_real;
  g_vfs.zName = "dataup-shadow";
  g_vfs.szOsFile = static_cast<int>(sizeof(ShadowFile)) + g_real->szOsFile;
  g_vfs.xOpen = ShadowOpen;
  g_vfs.xDelete = ShadowDelete;
  // The 1 makes it the default, so a database opened without naming a VFS goes through it.
  sqlite3_vfs_register(&g_vfs, 1);
}

bool RestoreShadow(const std::string& shadow, const std::string& data_dir, std::string* error) {
  std::error_code ec;
  fs::path data(data_dir), from(shadow);
  // A write-ahead log left from the current store could be replayed into the restored database, so
  // all three go before the copying.
  for (const char* name : {"dataup.db", "dataup.db-wal", "dataup.db-shm"}) {
    fs::remove(data / name, ec);
  }
  for (const auto& entry : fs::directory_iterator(from / "db", ec)) {
    fs::copy_file(entry.path(), data / entry.path().filename(), ec);
  }
  fs::remove_all(data / "files", ec);
  fs::create_directories(data / "files", ec);
  std::ifstream names(from / "names" / "files");
  std::string name, ino;
  while (names >> name >> ino) {
    fs::path content = from / "data" / ino;
    if (fs::exists(content)) {
      fs::copy_file(content, data / "files" / name, ec);
    } else {
      // The name was flushed but no data was recorded for its inode: the file comes back empty.
      std::ofstream(data / "files" / name);
    }
  }
  if (ec) *error = ec.message();
  return !ec;
}

}  // namespace dataup
