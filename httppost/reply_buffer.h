// The reply of one post: 64 KB blocks, each allocated when its first byte arrives and never moved,
// up to the limit of MaxReplyBytes(); bytes past it are counted but dropped, so memory stays
// bounded whatever the server sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pellam {

class ReplyBuffer {
 public:
  static constexpr int64_t kBlockSize = 65536;

  ReplyBuffer();
  void Append(const char* data, size_t len);
  // Empties the buffer and takes the limit anew.
  void Clear();
  // Every byte received, kept or not.
  int64_t length() const { return length_; }
  // The byte at offset, or 0 outside what was received and kept.
  uint8_t At(int64_t offset) const;

 private:
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  int64_t capacity_ = 0;
  int64_t length_ = 0;
};

}  // namespace pellam
