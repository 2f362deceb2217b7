#include "core/ems/file_reads.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisken::ems {

bool ReadAt(int fd, int64_t offset, size_t n, std::string* out, std::string* error) {
  out->resize(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out->data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      *error = SystemError(errno);
      out->clear();
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out->resize(got);
  return true;
}

std::string SystemError(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

}  // namespace brisken::ems
