/*
 * Takes an exclusive flock on a directory without waiting and, when it is already held, looks the
 * holder up in /proc/locks for the error message. The returned descriptor carries the lock, so
 * closing it lets go.
 */
#include "server/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace dataup {
namespace {

// The process holding a lock on the file st describes, from the kernel's table of locks; 0 when
// it cannot be told.
long HolderOf(const struct stat& st) {
  char id[64];
  // Device numbers in hex, inode in decimal, as the kernel prints them: 8, 1 and 42 give
  // "08:01:42".
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"
    std::istringstream fields(line);
    std::string n, kind, mode, access, pid, file;
    if (fields >> n >> kind >> mode >> access >> pid >> file && file == id) {
      return std::atol(pid.c_str());
    }
  }
  return 0;
}

}  // namespace

int LockDataFolder(const std::string& dir, std::string* error) {
  // Without O_CLOEXEC, a program started by exec would inherit the descriptor and could keep the
  // lock after this process ends.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + dir + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  // The calls below may overwrite errno.
  int saved = errno;
  struct stat st {};
  long holder = ::fstat(fd, &st) == 0 ? HolderOf(st) : 0;
  ::close(fd);
  if (saved != EWOULDBLOCK) {
    *error = "cannot lock " + dir + ": " + std::strerror(saved);
  } else {
    *error = "another server" +
             (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) + " uses " +
             dir;
  }
  return -1;
}

}  // namespace dataup
