#include "platform/file_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace brisken::platform {
namespace {

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim),
                   Nanoseconds(st.st_ctim)};
}

std::FILE* OpenRegularStream(const std::string& path, std::string* reason) {
  const int fd = OpenRegularForReading(path, reason);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    *reason = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

WriterCheck CheckForWriters(const std::string& path) {
  std::string error;
  ScopedFd fd(OpenRegularForReading(path, &error));
  if (fd.get() < 0) return WriterCheck::kUnknown;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? WriterCheck::kWriting : WriterCheck::kUnknown;
  }
  // Should a writer open the file in the moment we hold the lease, the kernel tells us with a
  // signal; SIGURG is one whose default is to be ignored, unlike SIGIO, which would end us.
  ::fcntl(fd.get(), F_SETSIG, SIGURG);
  if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
    return WriterCheck::kNone;
  }
  return errno == EAGAIN ? WriterCheck::kWriting : WriterCheck::kUnknown;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a.empty() || b.empty()) return false;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace brisken::platform
