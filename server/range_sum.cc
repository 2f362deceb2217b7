/*
 * Computes the hex checksum of a byte range of a file, with XXH3-128 or SHA-256 as the caller
 * picks. One template reads the range in blocks and feeds either hash class, so both kinds treat
 * short files and failed reads alike. The path form opens the file and leaves the rest to the
 * descriptor form.
 */
#include "server/range_sum.h"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>

#include "server/sha256.h"

namespace dataup {
namespace {

// Sum needs only Update() and Hex(). pread leaves the descriptor's own position alone, so a file
// that is in use elsewhere can be summed.
template <class Sum>
std::string SumOfRange(int fd, long long offset, long long len) {
  Sum sum;
  char buf[65536];
  long long left = len;
  while (left > 0) {
    ssize_t n =
        ::pread(fd, buf, static_cast<size_t>(std::min<long long>(left, sizeof buf)), offset);
    // End of file and a read error both leave left above 0, which turns the result into "". A len
    // of 0 reads nothing and gives the checksum of no bytes.
    if (n <= 0) break;
    sum.Update(buf, static_cast<size_t>(n));
    offset += n;
    left -= n;
  }
  return left == 0 ? sum.Hex() : "";
}

}  // namespace

RangeSum::RangeSum() : state_(XXH3_createState()) { XXH3_128bits_reset(state_); }

RangeSum::~RangeSum() { XXH3_freeState(state_); }

void RangeSum::Reset() { XXH3_128bits_reset(state_); }

void RangeSum::Update(const char* data, size_t len) { XXH3_128bits_update(state_, data, len); }

std::string RangeSum::Hex() const {
  XXH128_canonical_t c;
  // The canonical form has a fixed byte order, so recorded sums match on any machine.
  XXH128_canonicalFromHash(&c, XXH3_128bits_digest(state_));
  return LowerHex(c.digest, sizeof c.digest);
}

std::string FdRangeSum(int fd, long long offset, long long len, SumKind kind) {
  return kind == SumKind::kXxh3 ? SumOfRange<RangeSum>(fd, offset, len)
                                : SumOfRange<Sha256>(fd, offset, len);
}

std::string FileRangeSum(const std::string& path, long long offset, long long len, SumKind kind) {
  // O_NONBLOCK keeps the open from waiting if the path is a pipe.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  std::string hex = FdRangeSum(fd, offset, len, kind);
  ::close(fd);
  return hex;
}

}  // namespace dataup
