// The checksum every recorded range of a stored file carries, so that `check` can tell whether the
// bytes on disk are still those that were recorded. It guards against a disk or a program losing or
// changing bytes, not against someone who means to: XXH3-128, many times cheaper than a
// cryptographic hash on the flusher. Stores written before it carry SHA-256s, still checked.
#pragma once

#include <cstddef>
#include <string>

struct XXH3_state_s;

namespace dataup {

enum class SumKind { kSha256, kXxh3 };

// XXH3-128 of bytes as they pass, as 32 lower-case hex digits.
class RangeSum {
 public:
  RangeSum();
  ~RangeSum();
  RangeSum(const RangeSum&) = delete;
  RangeSum& operator=(const RangeSum&) = delete;

  // Starts over, as if new.
  void Reset();
  void Update(const char* data, size_t len);
  std::string Hex() const;

 private:
  XXH3_state_s* state_;
};

// Hex checksum of len bytes of a file from offset; "" when they cannot be read or the file is
// shorter.
std::string FdRangeSum(int fd, long long offset, long long len, SumKind kind);
std::string FileRangeSum(const std::string& path, long long offset, long long len, SumKind kind);

}  // namespace dataup
