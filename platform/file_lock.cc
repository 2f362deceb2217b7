/*
 * Opens a file, takes a whole-file flock on it or gives up at once, then reads and writes at
 * explicit offsets. The lock belongs to the open descriptor, so it ends when the destructor closes
 * it.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisken::platform {

std::unique_ptr<ExclusiveFile> ExclusiveFile::Open(const std::string& path, Mode mode,
                                                   std::string* error) {
  // None of these flags truncate: the open comes before the lock, and emptying the file here would
  // destroy what another process still holds.
  const int flags = mode == Mode::kReadWrite              ? O_RDWR
                    : mode == Mode::kCreateOrOpenForWrite ? O_WRONLY | O_CREAT
                                                          : O_WRONLY | O_CREAT | O_EXCL;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ExclusiveFile>(new ExclusiveFile(fd));
}

ExclusiveFile::~ExclusiveFile() { ::close(fd_); }

long ExclusiveFile::ReadAt(long offset, void* buffer, size_t n) {
  ssize_t got = ::pread(fd_, buffer, n, offset);
  return got < 0 ? -1 : static_cast<long>(got);
}

bool ExclusiveFile::WriteAt(long offset, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n > 0) {
    // pwrite may take only a part: with n = 100 and put = 60, the next pass writes 40 bytes at
    // offset + 60.
    ssize_t put = ::pwrite(fd_, p, n, offset);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
    offset += put;
  }
  return ::fsync(fd_) == 0 || errno == EINVAL;
}

}  // namespace brisken::platform
