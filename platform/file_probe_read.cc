/*
 * Opens regular files with a printable reason for a refusal, and reads the end of one through
 * positioned reads on a single descriptor.
 */
#include <cerrno>

#include "platform/file_io.h"
#include "platform/file_probe.h"
#include "platform/fs.h"

namespace brisken::platform {

int OpenRegularForReading(const std::string& path, std::string* reason) {
  const int fd = OpenRegularFile(path);
  // OpenRegularFile sets ENODEV itself for a folder, FIFO or device, so that code gets its own
  // words.
  if (fd < 0) *reason = errno == ENODEV ? "not a plain file" : ErrorText(errno);
  return fd;
}

bool ReadTail(const std::string& path, size_t n, std::string* tail, std::string* error) {
  ScopedFd fd(OpenRegularForReading(path, error));
  if (fd.get() < 0) {
    *error = "Cannot open " + path + ": " + *error;
    return false;
  }
  const std::optional<FileInfo> info = InfoOfOpen(fd.get());
  if (!info) {
    *error = "Cannot read " + path + ": " + ErrorText(errno);
    return false;
  }
  // Size 1000 and n = 300 give start 700; with n = 2000 start is 0 and the whole file is read.
  const int64_t start =
      info->size > static_cast<int64_t>(n) ? info->size - static_cast<int64_t>(n) : 0;
  tail->assign(static_cast<size_t>(info->size - start), '\0');
  size_t got = 0;
  while (got < tail->size()) {
    const long r = ReadAt(fd.get(), tail->data() + got, tail->size() - got, start + got);
    if (r < 0) {
      *error = "Cannot read " + path + ": " + ErrorText(errno);
      return false;
    }
    // The file shrank after its size was taken; the resize below drops the unfilled bytes.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  tail->resize(got);
  return true;
}

}  // namespace brisken::platform
