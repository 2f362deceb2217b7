#include "httppost/reply_buffer.h"

#include <algorithm>
#include <cstring>

namespace pellam {

void ReplyBuffer::Append(const char* data, size_t len) {
  size_t done = 0;
  while (done < len && length_ < kCapacity) {
    int block = static_cast<int>(length_ / kBlockSize);
    int64_t at = length_ % kBlockSize;
    if (!blocks_[block]) blocks_[block] = std::make_unique<uint8_t[]>(kBlockSize);
    size_t n = std::min<size_t>(len - done, static_cast<size_t>(kBlockSize - at));
    std::memcpy(blocks_[block].get() + at, data + done, n);
    done += n;
    length_ += static_cast<int64_t>(n);
  }
  length_ += static_cast<int64_t>(len - done);
}

void ReplyBuffer::Clear() {
  for (auto& b : blocks_) b.reset();
  length_ = 0;
}

uint8_t ReplyBuffer::At(int64_t offset) const {
  if (offset < 0 || offset >= length_ || offset >= kCapacity) return 0;
  const auto& block = blocks_[offset / kBlockSize];
  return block ? block[offset % kBlockSize] : 0;
}

}  // namespace pellam
