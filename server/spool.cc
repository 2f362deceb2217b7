/*
 * Collects a request body in a string until the next piece would pass the memory limit, then moves
 * everything to a temporary file and appends there. From then on fd_ is set and tells every method
 * where the bytes are, while size_ counts them in both states. The first failed append is kept in
 * error_ and refuses all later ones.
 */
#include "server/spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dataup {

bool WriteAllAt(int fd, const char* data, size_t len, long long offset, std::string* error) {
  while (len > 0) {
    ssize_t n = ::pwrite(fd, data, len, offset);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk instead of looping for
    // ever.
    if (n <= 0) {
      *error = "Cannot store file: " + std::string(std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

Spool::Spool(std::string folder, size_t memory_limit)
    : folder_(std::move(folder)), memory_limit_(memory_limit) {}

Spool::~Spool() {
  if (fd_ >= 0) ::close(fd_);
}

void Spool::Expect(long long size) {
  if (fd_ < 0 && size > 0 && static_cast<unsigned long long>(size) <= memory_limit_) {
    memory_.reserve(static_cast<size_t>(size));
  }
}

bool Spool::Append(const char* data, size_t len) {
  if (!error_.empty()) return false;
  if (fd_ < 0 && memory_.size() + len <= memory_limit_) {
    memory_.append(data, len);
    size_ += static_cast<long long>(len);
    return true;
  }
  if (fd_ < 0) {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // A file system without nameless files: a named one, unlinked at once.
      std::string name = folder_ + "/.spool-XXXXXX";
      // mkostemp writes the chosen name over the X's in place; the unlink below needs that name.
      fd_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) {
      error_ = "Cannot hold the request: " + std::string(std::strerror(errno));
      return false;
    }
    // size_ already counts these bytes, so it is the offset of the new piece. With a limit of 10,
    // 8 bytes held and 5 arriving, the 8 go to offset 0, the 5 to offset 8, and size_ becomes 13.
    if (!WriteAllAt(fd_, memory_.data(), memory_.size(), 0, &error_)) return false;
    // Swapping with an empty string gives the buffer back; clear() could keep its capacity.
    std::string().swap(memory_);
  }
  if (!WriteAllAt(fd_, data, len, size_, &error_)) return false;
  size_ += static_cast<long long>(len);
  return true;
}

bool Spool::CopyTo(int fd, long long offset, std::string* error, long long count) const {
  // A count beyond the held bytes is cut to size_.
  long long total = count < 0 || count > size_ ? size_ : count;
  if (fd_ < 0) return WriteAllAt(fd, memory_.data(), static_cast<size_t>(total), offset, error);
  char buf[65536];
  for (long long done = 0; done < total;) {
    ssize_t n =
        ::pread(fd_, buf, static_cast<size_t>(std::min<long long>(sizeof buf, total - done)), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "Cannot read the held request: " + std::string(std::strerror(errno));
      return false;
    }
    if (!WriteAllAt(fd, buf, static_cast<size_t>(n), offset + done, error)) return false;
    done += n;
  }
  return true;
}

bool Spool::SameAs(int fd, long long offset) const {
  char mine[65536], theirs[65536];
  for (long long done = 0; done < size_;) {
    size_t want = static_cast<size_t>(std::min<long long>(sizeof mine, size_ - done));
    const char* held = memory_.data() + done;
    if (fd_ >= 0) {
      if (::pread(fd_, mine, want, done) != static_cast<ssize_t>(want)) return false;
      held = mine;
    }
    // A short read counts as a difference, so a file that ends before the last held byte is not
    // the same.
    if (::pread(fd, theirs, want, offset + done) != static_cast<ssize_t>(want) ||
        std::memcmp(held, theirs, want) != 0) {
      return false;
    }
    done += static_cast<long long>(want);
  }
  return true;
}

}  // namespace dataup
