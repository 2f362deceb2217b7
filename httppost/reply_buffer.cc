/*
 * Stores a reply in fixed blocks that Append fills in order and At reads back by offset. length_
 * keeps growing past capacity_, so it tells how much arrived, not how much is held.
 */
#include "httppost/reply_buffer.h"

#include <algorithm>
#include <cstring>

#include "httppost/pellam.h"

namespace pellam {

ReplyBuffer::ReplyBuffer() { Clear(); }

void ReplyBuffer::Append(const char* data, size_t len) {
  size_t done = 0;
  while (done < len && length_ < capacity_) {
    const size_t block = static_cast<size_t>(length_ / kBlockSize);
    const int64_t at = length_ % kBlockSize;
    if (block == blocks_.size()) blocks_.push_back(std::make_unique<uint8_t[]>(kBlockSize));
    // With length_ at 65530 and room left, ten new bytes go in two turns: 6 end block 0 and 4
    // start block 1.
    const size_t n = static_cast<size_t>(std::min<int64_t>(
        {static_cast<int64_t>(len - done), kBlockSize - at, capacity_ - length_}));
    std::memcpy(blocks_[block].get() + at, data + done, n);
    done += n;
    length_ += static_cast<int64_t>(n);
  }
  length_ += static_cast<int64_t>(len - done);
}

void ReplyBuffer::Clear() {
  blocks_.clear();
  length_ = 0;
  // Read only here, so the limit stays the same throughout a reply.
  capacity_ = MaxReplyBytes();
}

uint8_t ReplyBuffer::At(int64_t offset) const {
  if (offset < 0 || offset >= length_ || offset >= capacity_) return 0;
  const size_t block = static_cast<size_t>(offset / kBlockSize);
  return block < blocks_.size() ? blocks_[block][offset % kBlockSize] : 0;
}

}  // namespace pellam
