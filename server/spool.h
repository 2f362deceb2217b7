// Holds the bytes of one request body until the body has arrived whole: in memory up to a limit,
// then in a nameless temporary file in a given folder, so a body costs bounded memory whatever its
// size and leaves nothing behind when the process dies.
#pragma once

#include <cstddef>
#include <string>

namespace dataup {

class Spool {
 public:
  Spool(std::string folder, size_t memory_limit);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Makes room for size bytes at once when they fit in memory, rather than growing as they come.
  void Expect(long long size);
  // False with error() set when the temporary file cannot be written; later calls do nothing.
  bool Append(const char* data, size_t len);
  long long size() const { return size_; }
  const std::string& error() const { return error_; }

  // Writes the first count bytes (all when count < 0) to fd from offset on; false with *error.
  bool CopyTo(int fd, long long offset, std::string* error, long long count = -1) const;
  // True when fd holds exactly these bytes from offset on.
  bool SameAs(int fd, long long offset) const;
  // The bytes when they are held in memory, else nullptr.
  const std::string* in_memory() const { return fd_ < 0 ? &memory_ : nullptr; }

 private:
  std::string folder_;
  size_t memory_limit_;
  std::string memory_;
  int fd_ = -1;
  long long size_ = 0;
  std::string error_;
};

// Writes all of len bytes at offset, retrying short writes; false with *error from errno.
bool WriteAllAt(int fd, const char* data, size_t len, long long offset, std::string* error);

}  // namespace dataup
