#include "core/ems/memo_file.h"

#include <cerrno>
#include <cstring>

#include "core/ems/ems_messages.h"
#include "core/ems/file_reads.h"
#include "platform/file_io.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

constexpr int kDb3Version = 0x03;
constexpr int kDb4Version = 0x00;
constexpr int64_t kDefaultBlockSize = 512;
constexpr uint32_t kDb4Signature = 0x0008FFFF;
constexpr char kEndMark = 0x1A;

uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

bool ReadFailed(std::string* message, const std::string& reason) {
  *message = msg::kReadDbtPrefix + reason;
  return false;
}

// dBASE IV: an 8-byte block header (signature, signed length), then the text.
bool ReadDb4(int fd, int64_t start, int64_t file_length, std::string* text, std::string* message) {
  std::string head, reason;
  if (!ReadAt(fd, start, 8, &head, &reason)) return ReadFailed(message, reason);
  if (head.size() < 8) return ReadFailed(message, "the memo file ends inside a block header");
  if (U32At(head, 0) != kDb4Signature) {
    *message = msg::kBadMemoSignature;
    return false;
  }
  int32_t length = static_cast<int32_t>(U32At(head, 4));
  if (length <= 0) {
    text->clear();
    return true;
  }
  // A length past the end of the file stops there.
  int64_t available = file_length - (start + 8);
  int64_t n = std::min<int64_t>(length, std::max<int64_t>(available, 0));
  if (!ReadAt(fd, start + 8, static_cast<size_t>(n), text, &reason)) {
    return ReadFailed(message, reason);
  }
  return true;
}

// dBASE III: the text runs to the first pair of end marks, read in 512-byte chunks. A pair split
// across two chunks still ends the text. Without a pair the text stops at the end of the file.
bool ReadDb3(int fd, int64_t start, std::string* text, std::string* message) {
  text->clear();
  std::string chunk, reason;
  for (int64_t at = start;; at += kDefaultBlockSize) {
    if (!ReadAt(fd, at, kDefaultBlockSize, &chunk, &reason)) return ReadFailed(message, reason);
    if (chunk.empty()) return true;
    size_t from = text->size();
    text->append(chunk);
    // Look from one byte back so that a pair across the chunk boundary is found.
    size_t look = from > 0 ? from - 1 : 0;
    size_t pair = text->find(std::string(2, kEndMark), look);
    if (pair != std::string::npos) {
      text->resize(pair);
      return true;
    }
    if (chunk.size() < static_cast<size_t>(kDefaultBlockSize)) return true;
  }
}

}  // namespace

bool ReadMemoBlock(const std::string& path, int64_t block, std::string* text,
                   std::string* message) {
  text->clear();
  int fd = platform::OpenRegularFile(path);
  if (fd < 0) {
    *message = msg::kOpenDbtPrefix + SystemError(errno);
    return false;
  }
  platform::ScopedFd closer(fd);
  const std::optional<platform::FileInfo> info = platform::InfoOfOpen(fd);
  if (!info) return ReadFailed(message, SystemError(errno));
  std::string head, reason;
  if (!ReadAt(fd, 0, 22, &head, &reason)) return ReadFailed(message, reason);
  if (head.size() < 17) return ReadFailed(message, "the memo file ends inside its header");
  int version = static_cast<uint8_t>(head[16]);
  if (version != kDb3Version && version != kDb4Version) {
    *message = msg::kUnsupportedDbt;
    return false;
  }
  int64_t block_size = kDefaultBlockSize;
  if (version == kDb4Version) {
    if (head.size() < 22) return ReadFailed(message, "the memo file ends inside its header");
    int64_t stored = static_cast<uint8_t>(head[20]) | static_cast<uint8_t>(head[21]) << 8;
    if (stored != 0) block_size = stored;
  }
  if (block < 0) return ReadFailed(message, "negative memo block number");
  int64_t file_length = info->size;
  // Compared by division so that a huge block number cannot overflow.
  if (block > (file_length - 1) / block_size) {
    *message = msg::kInconsistentDbtSize;
    return false;
  }
  int64_t start = block * block_size;
  bool ok = version == kDb4Version ? ReadDb4(fd, start, file_length, text, message)
                                   : ReadDb3(fd, start, text, message);
  if (!ok) text->clear();
  return ok;
}

}  // namespace brisken::ems
