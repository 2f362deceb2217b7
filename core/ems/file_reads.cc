/*
 * Repeats positioned reads until the request is filled or the file ends, since one read may return
 * less than asked.
 */
#include "core/ems/file_reads.h"

#include <cerrno>

#include "platform/file_io.h"

namespace brisken::ems {

bool ReadAt(int fd, int64_t offset, size_t n, std::string* out, std::string* error) {
  out->resize(n);
  size_t got = 0;
  while (got < n) {
    const long r = platform::ReadAt(fd, out->data() + got, n - got, offset + got);
    if (r < 0) {
      *error = SystemError(errno);
      out->clear();
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  // Drops the unfilled tail: 22 bytes asked of a 17-byte file leave 17.
  out->resize(got);
  return true;
}

std::string SystemError(int err) { return platform::ErrorText(err); }

}  // namespace brisken::ems
