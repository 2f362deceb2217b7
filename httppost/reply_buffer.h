// The reply of one post: at most four 64 KB blocks, each allocated when its first byte arrives and
// never moved; bytes past 262,144 are counted but dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pellam {

class ReplyBuffer {
 public:
  static constexpr int64_t kBlockSize = 65536;
  static constexpr int kBlocks = 4;
  static constexpr int64_t kCapacity = kBlockSize * kBlocks;

  void Append(const char* data, size_t len);
  void Clear();
  // Every byte received, kept or not.
  int64_t length() const { return length_; }
  // The byte at offset, or 0 outside what was received and kept.
  uint8_t At(int64_t offset) const;

 private:
  std::unique_ptr<uint8_t[]> blocks_[kBlocks];
  int64_t length_ = 0;
};

}  // namespace pellam
