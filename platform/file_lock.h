// A file held open with exclusive access: no other process that opens it through this class can
// read or write it until it is closed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace brisken::platform {

class ExclusiveFile {
 public:
  // kCreateNew fails when the file exists already.
  enum class Mode { kReadWrite, kCreateOrOpenForWrite, kCreateNew };

  // Opens and locks the file without waiting. Returns nullptr and sets *error, when given, (with
  // the file name) when the file cannot be opened or another process holds it.
  static std::unique_ptr<ExclusiveFile> Open(const std::string& path, Mode mode,
                                             std::string* error);
  ~ExclusiveFile();
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Reads up to n bytes at offset; returns the count read, or -1 on error.
  long ReadAt(long offset, void* buffer, size_t n);
  // Writes all n bytes at offset; false on error.
  bool WriteAt(long offset, const void* buffer, size_t n);

 private:
  explicit ExclusiveFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace brisken::platform
