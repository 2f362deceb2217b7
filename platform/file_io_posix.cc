/*
 * Answers questions about files with the stat family of calls and wraps reading, closing, local
 * time and error text. Each query that returns a FileInfo fills a stat record and hands it to one
 * converter, so a path, an open descriptor and a folder entry are described alike. A failed query
 * gives nullopt.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/fs.h"

namespace brisken::platform {
namespace {

std::optional<FileInfo> InfoOfStat(const struct stat& st) {
  return FileInfo{S_ISREG(st.st_mode), S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size),
                  st.st_mtime};
}

}  // namespace

std::optional<FileInfo> InfoOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return InfoOfStat(st);
}

std::optional<FileInfo> InfoOfOpen(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return InfoOfStat(st);
}

// lstat looks at the name itself, so a link whose target is gone still exists here, while InfoOf
// gives nullopt for it.
bool NameExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

int OpenForReading(const std::string& path) { return OpenNoWait(path, O_RDONLY); }

long ReadAt(int fd, void* buffer, size_t n, int64_t offset) {
  for (;;) {
    // pread leaves the descriptor's own position alone. A short count goes back to the caller, who
    // must loop to get the rest, as ReadTail does.
    const ssize_t r = ::pread(fd, buffer, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

void CloseFile(int fd) {
  if (fd >= 0) ::close(fd);
}

std::tm LocalTimeOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string ErrorText(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

OpenFolder::OpenFolder(std::string folder)
    : folder_(std::move(folder)),
      fd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() { CloseFile(fd_); }

bool OpenFolder::ok() const { return fd_ >= 0; }

std::optional<FileInfo> OpenFolder::InfoOfEntry(std::string_view name) const {
  // Relative to the open folder, sparing a walk of the whole path for every entry.
  struct stat st {};
  // The string copy supplies the closing NUL that a string_view need not have.
  if (::fstatat(fd_, std::string(name).c_str(), &st, 0) != 0) return std::nullopt;
  return InfoOfStat(st);
}

}  // namespace brisken::platform
