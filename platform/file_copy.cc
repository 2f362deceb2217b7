/*
 * Copies into a .part file beside dst and renames it last, so dst never shows a half-written copy.
 * Once both files are open, ok carries a failure through the later steps: both descriptors are
 * still closed, the rename is skipped and the .part file is removed.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_probe.h"

namespace brisken::platform {
namespace {

// Reads errno, so it must run before any call that could change it, such as close.
std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const char* data, ssize_t n) {
  while (n > 0) {
    ssize_t written = ::write(fd, data, static_cast<size_t>(n));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    n -= written;
  }
  return true;
}

}  // namespace

bool CopyFileVerified(const std::string& src, const std::string& dst, std::string* error) {
  int in = OpenRegularForReading(src, error);
  if (in < 0) {
    *error = "Cannot open " + src + ": " + *error;
    return false;
  }
  struct stat before {};
  ::fstat(in, &before);
  const std::string part = dst + ".part";
  int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    *error = Describe("Cannot create", part);
    ::close(in);
    return false;
  }
  bool ok = true;
  off_t copied = 0;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Describe("Cannot read", src);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer, n)) {
      *error = Describe("Cannot write", part);
      ok = false;
      break;
    }
    copied += n;
  }
  struct stat now;
  // The bytes copied must equal the size now, and the modification time must match the one taken
  // before the first read, to the nanosecond; a file that grew meanwhile fails here.
  if (ok && (::fstat(in, &now) != 0 || now.st_size != copied ||
             now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
             now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)) {
    *error = "Cannot copy " + src + ": it changed while it was being copied";
    ok = false;
  }
  ::close(in);
  // Flushed before the rename, so that after a crash the final name does not stand for data that
  // never reached the disk.
  if (ok && ::fsync(out) != 0) {
    *error = Describe("Cannot write", part);
    ok = false;
  }
  // Some file systems report a write error only at close; an earlier message is kept.
  if (::close(out) != 0 && ok) {
    *error = Describe("Cannot write", part);
    ok = false;
  }
  if (ok && std::rename(part.c_str(), dst.c_str()) != 0) {
    *error = Describe("Cannot create", dst);
    ok = false;
  }
  if (!ok) ::unlink(part.c_str());
  return ok;
}

}  // namespace brisken::platform
