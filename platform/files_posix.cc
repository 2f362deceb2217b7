/*
 * Reads and writes files through descriptors and moves finished ones into place. A delivery can be
 * written under a hidden name, flushed, closed and renamed, after which flushing the folder puts
 * the new name itself on the disk. Functions that take an error pointer write through it on
 * failure without testing it, so it must point to a string.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace brisken::platform {
namespace {

int64_t Nanoseconds(const timespec& t) {
  // Widening comes before the multiplication, so the product is computed in 64 bits; 2 s and 5 ns
  // give 2000000005.
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string SystemText(int error) { return std::strerror(error); }

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string* error) {
  const int fd = OpenRegularForReading(path, error);
  if (fd < 0) return nullptr;
  return std::unique_ptr<InputFile>(new InputFile(fd));
}

InputFile::~InputFile() { ::close(fd_); }

int64_t InputFile::Read(char* buffer, size_t n, std::string* error) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    *error = SystemText(errno);
    return -1;
  }
}

std::optional<FileStamp> InputFile::Stamp() const {
  struct stat st {};
  // Asking the descriptor describes this very file even after its name was removed or given to
  // another, whereas StampOf sees whatever the path names now.
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim),
                   Nanoseconds(st.st_ctim)};
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, Mode mode,
                                             std::string* error) {
  // O_EXCL refuses any existing name, a broken link included, so a successful open means the file
  // was created by this call.
  constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  if (mode == Mode::kReuse) {
    // Not emptied first: a file cut to nothing and written again is pushed to the disk on close
    // by some file systems (ext4), which would cost a disk write per upload chunk.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    // A link ends up here too, because O_NOFOLLOW refuses it. unlink takes away the name and
    // leaves the target alone; a folder stays, and the exclusive open then fails.
    if (fd < 0) {
      ::unlink(path.c_str());
      fd = ::open(path.c_str(), kNew, 0600);
    }
  } else {
    fd = ::open(path.c_str(), kNew, 0644);
  }
  if (fd < 0) {
    *error = SystemText(errno);
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

std::unique_ptr<OutputFile> OutputFile::CreateHidden(const std::string& folder,
                                                     const std::string& name, std::string* path,
                                                     std::string* error) {
  // The name is kept short enough for any file system, whatever name is.
  *path = JoinPath(folder, "." + name.substr(0, 200) + ".XXXXXX");
  // mkostemp replaces the six X in place, so *path holds the real name afterwards. The name
  // "a.bin" gives the template ".a.bin.XXXXXX".
  const int fd = ::mkostemp(path->data(), O_CLOEXEC);
  // mkostemp creates the file for its owner alone; fchmod lets others read it, whatever the umask.
  if (fd < 0 || ::fchmod(fd, 0644) != 0) {
    *error = SystemText(errno);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path->c_str());
    }
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Write(const char* data, size_t n, std::string* error) {
  while (n > 0) {
    const ssize_t put = ::write(fd_, data, n);
    if (put < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as a full disk instead of being
    // repeated without end.
    if (put <= 0) {
      *error = SystemText(put < 0 ? errno : ENOSPC);
      return false;
    }
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool OutputFile::SetSize(int64_t size, std::string* error) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
  *error = SystemText(errno);
  return false;
}

bool OutputFile::Flush(std::string* error) {
  if (::fsync(fd_) == 0 || errno == EINVAL) return true;
  *error = SystemText(errno);
  return false;
}

bool OutputFile::Close(std::string* error) {
  const int fd = fd_;
  // The number is given up before close, whatever its result: the destructor must not close it
  // again, since it may belong to another file by then.
  fd_ = -1;
  if (::close(fd) == 0) return true;
  *error = SystemText(errno);
  return false;
}

bool MakeFolder(const std::string& path) {
  ::mkdir(path.c_str(), 0700);
  // mkdir also fails when the folder exists, so its result is ignored and stat decides. A link to
  // a folder counts as one.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = SystemText(errno);
  return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken,
                     std::string* error) {
  *taken = false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Other errors, EEXIST among them, go straight to the report below. link also fails with EEXIST
  // on a taken name, so the test for *taken serves both ways. Between link and unlink the file has
  // both names.
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a second name is made only where none exists.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
  }
  *taken = errno == EEXIST;
  *error = SystemText(errno);
  return false;
}

void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace brisken::platform
