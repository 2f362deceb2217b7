/*
 * Reads a dBASE table in steps that build on one another. OpenFile reads the first bytes of the
 * file into head_, checks the header's sizes against the file length and turns the descriptors
 * into fields_ with computed positions. ReadRecord then fills record_, out of head_ when the whole
 * record lies there, and GetFieldData cuts one field out of record_ and converts it by type, going
 * to the memo file for type M. The calls must come in that order, since current_record_ stays 0
 * until a record is loaded. Failures pass through Fail, which keeps the reason in error_.
 */
#include "core/ems/xbase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/ems/ems_messages.h"
#include "core/ems/file_reads.h"
#include "core/ems/member_names.h"
#include "core/ems/memo_file.h"
#include "core/number_text.h"
#include "platform/file_io.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kDescriptorEnd = 0x0D;
constexpr int32_t kMaxInt16 = 32767;
// Room for the 32-byte header and 255 descriptors, as (8192 - 32) / 32 = 255; longer lists need
// the extra reads in ReadDescriptors.
constexpr int64_t kHeadBytes = 8192;

// Low byte first: 0A 01 00 00 gives 266. Each byte passes through uint8_t so that one above 7F is
// not sign-extended into the higher bytes. The caller makes sure that b holds at + 4 bytes.
int32_t Int32At(const std::string& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

// The result is signed, so a stored FF FF comes out as -1 and ReadHeader refuses it.
int16_t Int16At(const std::string& b, size_t at) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8));
}

// True for an empty string as well; DateOrText passes exactly eight characters.
bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The EMS date text is eight digits, year, month, day.
FieldValue DateOrText(const std::string& raw) {
  if (raw.size() >= 8) {
    std::string digits = raw.substr(0, 8);
    // The digit check comes before std::stoi, which would throw on text without a number.
    // "20240315" becomes 2024, 3, 15; characters after the eighth are ignored.
    if (AllDigits(digits)) {
      int year = std::stoi(digits.substr(0, 4));
      int month = std::stoi(digits.substr(4, 2));
      int day = std::stoi(digits.substr(6, 2));
      if (IsValidDate(year, month, day)) return FieldValue::Date(year, month, day);
    }
  }
  return FieldValue::Text(raw);
}

FieldValue LogicalOrText(const std::string& raw) {
  // The whole field is compared, so "Y " from a two-byte field, or "?", stays text.
  if (raw == "Y" || raw == "y" || raw == "T" || raw == "t") return FieldValue::Bool(true);
  if (raw == "N" || raw == "n" || raw == "F" || raw == "f") return FieldValue::Bool(false);
  return FieldValue::Text(raw);
}

// The memo file beside the table: the table's extension replaced by "DBT".
std::string MemoPathOf(const std::string& table_path) {
  size_t slash = table_path.rfind('/');
  size_t dot = table_path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/EST" becomes "a.b/EST.DBT", while
  // "a.b/EST.DBF" becomes "a.b/EST.DBT" by replacement.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return table_path + ".DBT";
  }
  return table_path.substr(0, dot + 1) + "DBT";
}

}  // namespace

clsXBASE::~clsXBASE() { ReleaseTable(); }

bool clsXBASE::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

// Leaves error_ alone: OpenFile relies on that when it releases the table after ReadHeader or
// ReadDescriptors has already set the reason.
void clsXBASE::ReleaseTable() {
  platform::CloseFile(fd_);
  fd_ = -1;
  fields_.clear();
  head_.clear();
}

bool clsXBASE::FileExist(const std::string& path) {
  const std::optional<platform::FileInfo> info = platform::InfoOf(path);
  return info && info->is_regular && info->size > 0;
}

bool clsXBASE::CloseFile() {
  ReleaseTable();
  return true;
}

bool clsXBASE::OpenFile(const std::string& path) {
  ReleaseTable();
  // Opening first and asking the open file answers "exists and is not empty" without a second
  // lookup of the name; listing estimates opens many tables. The open never waits: a FIFO named
  // like a table is refused below instead of hanging the listing.
  fd_ = platform::OpenForReading(path);
  if (fd_ < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return Fail(msg::kFileNotFound);
    return Fail(msg::kOpenPrefix + SystemError(err));
  }
  const std::optional<platform::FileInfo> info = platform::InfoOfOpen(fd_);
  if (!info) {
    // The reason is taken before ReleaseTable, because closing the file may change errno.
    std::string reason = SystemError(errno);
    ReleaseTable();
    return Fail(msg::kReadPrefix + reason);
  }
  if (!info->is_regular || info->size <= 0) {
    ReleaseTable();
    return Fail(msg::kFileNotFound);
  }
  // One read brings the header, the field list and usually the first records.
  std::string reason;
  if (!ReadAt(fd_, 0, static_cast<size_t>(std::min<int64_t>(info->size, kHeadBytes)), &head_,
              &reason)) {
    ReleaseTable();
    return Fail(msg::kReadPrefix + reason);
  }
  if (!ReadHeader(info->size) || !ReadDescriptors(info->size)) {
    ReleaseTable();
    return false;
  }
  // Record 0 means none loaded, so GetFieldData refuses until ReadRecord succeeds and cannot serve
  // a record of the previous table.
  current_record_ = 0;
  record_.clear();
  path_ = path;
  error_ = msg::kOk;
  return true;
}

bool clsXBASE::ReadHeader(int64_t file_length) {
  const std::string& header = head_;
  // The fixed offsets read below need these bytes to be present.
  if (header.size() < kHeaderSize)
    return Fail(std::string(msg::kReadPrefix) + "the table header is cut short");
  // Only the low three bits count: 83 hex and 8B hex both give 3.
  int version = static_cast<uint8_t>(header[0]) & 7;
  if (version != 3 && version != 4) return Fail(msg::kUnsupportedFormat);
  record_count_ = Int32At(header, 4);
  header_length_ = Int16At(header, 8);
  record_length_ = Int16At(header, 10);
  // Negative sizes are refused like zero ones: they would place records before the file or make
  // them of negative length.
  if (record_count_ <= 0 || header_length_ <= 0 || record_length_ <= 0) {
    return Fail(msg::kInvalidHeader);
  }
  // Computed in 64 bits, since a 32-bit count times a record length of up to 32767 can overflow 32
  // bits.
  int64_t expected = int64_t{record_length_} * record_count_ + header_length_;
  // One byte either way is accepted. With a header of 97 bytes and 10 records of 50, 597 are
  // expected and lengths 596 to 598 pass.
  if (std::llabs(file_length - expected) >= 2) return Fail(msg::kInconsistentLength);
  return true;
}

bool clsXBASE::ReadDescriptors(int64_t file_length) {
  // The descriptors usually fill the header; read it at once and fetch more only if the list runs
  // past it.
  std::string area = head_, reason;
  int64_t area_start = 0;
  int64_t pos = kHeaderSize;
  // Position 1 is the deletion flag, so the first field starts at 2. Lengths 10 and 8 give
  // positions 2 and 12.
  int32_t next_position = 2;
  // Makes n bytes at file offset at available in area, reading a new stretch that starts there if
  // needed. That moves area_start, so offsets into area must be taken as pos - area_start, and
  // pointers into it last only until the next call. An empty reason after a failure means the file
  // ended too soon.
  auto ensure = [&](int64_t at, int64_t n) {
    if (at >= area_start && at + n <= area_start + static_cast<int64_t>(area.size())) return true;
    int64_t want = std::max<int64_t>(n, std::max<int64_t>(header_length_ - at, 4096));
    want = std::min(want, file_length - at);
    area_start = at;
    if (want < n) {
      area.clear();
      return false;
    }
    return ReadAt(fd_, at, static_cast<size_t>(want), &area, &reason) &&
           static_cast<int64_t>(area.size()) >= n;
  };
  for (;;) {
    // One byte is asked for first, because the end mark may have fewer than 32 bytes after it in
    // the file.
    if (!ensure(pos, 1)) {
      return Fail(msg::kReadPrefix +
                  (reason.empty() ? std::string("the field list has no end mark") : reason));
    }
    if (area[pos - area_start] == kDescriptorEnd) break;
    if (!ensure(pos, kDescriptorSize)) {
      return Fail(msg::kReadPrefix +
                  (reason.empty() ? std::string("the field list has no end mark") : reason));
    }
    if (static_cast<int32_t>(fields_.size()) >= kMaxInt16) {
      return Fail(std::string(msg::kReadPrefix) + "Overflow (too many fields)");
    }
    const char* d = area.data() + (pos - area_start);
    XBaseField field;
    std::memcpy(field.name, d, sizeof field.name);
    field.type = d[11];
    field.length = static_cast<uint8_t>(d[16]);
    field.decimals = static_cast<uint8_t>(d[17]);
    field.position = next_position;
    next_position += field.length;
    // Checked after each field, so next_position grows by at most 255 past the limit before the
    // loop stops.
    if (next_position > kMaxInt16) {
      return Fail(std::string(msg::kReadPrefix) + "Overflow (record wider than 32767 bytes)");
    }
    fields_.push_back(field);
    pos += kDescriptorSize;
  }
  return true;
}

bool clsXBASE::CheckFieldLayout() {
  if (!IsOpen()) return Fail(msg::kFileNotOpen);
  // The last byte used, counted from 1: a last field at position 12 with length 8 ends at 19.
  // Without fields only the deletion flag remains.
  const int32_t end = fields_.empty() ? 1 : fields_.back().position + fields_.back().length - 1;
  if (end > record_length_) {
    return Fail(std::string(msg::kReadPrefix) + "the fields need " + std::to_string(end) +
                " bytes of a " + std::to_string(record_length_) + "-byte record");
  }
  return true;
}

bool clsXBASE::ReadRecord(int32_t n) {
  if (!IsOpen()) return Fail(msg::kFileNotOpen);
  if (n < 1 || n > record_count_) return Fail(msg::kInvalidRecordNumber);
  // Records are numbered from 1: with a 97-byte header and 50-byte records, record 3 starts at 97
  // + 2 * 50 = 197.
  int64_t offset = int64_t{n - 1} * record_length_ + header_length_;
  std::string buffer, reason;
  if (offset + record_length_ <= static_cast<int64_t>(head_.size())) {
    buffer = head_.substr(static_cast<size_t>(offset), static_cast<size_t>(record_length_));
  } else if (!ReadAt(fd_, offset, static_cast<size_t>(record_length_), &buffer, &reason)) {
    return Fail(msg::kReadPrefix + reason);
  }
  // The length check lets the file be one byte short of its last record; that byte reads blank.
  buffer.resize(static_cast<size_t>(record_length_), ' ');
  // Swapped in only after a successful read, so a failed call leaves the earlier record current.
  record_.swap(buffer);
  current_record_ = n;
  error_ = msg::kOk;
  return true;
}

bool clsXBASE::GetFieldData(const std::string& name, FieldValue* value) {
  *value = FieldValue();
  if (!IsOpen()) return Fail(msg::kFileNotOpen);
  if (current_record_ < 1) return Fail(msg::kNoActiveRecord);
  char key[11];
  std::memset(key, 0, sizeof key);
  // Builds the stored form of the name, upper case and NUL padded to 11 bytes, because the
  // comparison covers all 11. Characters past the eleventh are dropped. If two fields share a
  // name, the first one wins.
  for (size_t i = 0; i < sizeof key && i < name.size(); ++i) {
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  }
  const XBaseField* field = nullptr;
  for (const XBaseField& f : fields_) {
    if (std::memcmp(f.name, key, sizeof key) == 0) {
      field = &f;
      break;
    }
  }
  if (field == nullptr) return Fail(msg::kInvalidFieldName);
  size_t start = static_cast<size_t>(field->position - 1);
  // OpenFile does not compare the fields with the record length, so a field may reach past the
  // record and is refused here.
  if (start + field->length > record_.size()) {
    return Fail(std::string(msg::kGetFieldPrefix) + "the field lies outside the record");
  }
  std::string raw = record_.substr(start, field->length);
  switch (std::toupper(static_cast<unsigned char>(field->type))) {
    case 'C':
    case 'N':
      *value = FieldValue::Text(std::move(raw));
      break;
    case 'D':
      *value = DateOrText(raw);
      break;
    case 'L':
      *value = LogicalOrText(raw);
      break;
    case 'M': {
      std::optional<double> number = ParseNumberText(raw);
      // Leaves the switch as a success, with *value still in its reset state.
      if (!number) break;  // a blank memo field
      // Bounds the number before the cast, since converting a double outside the int64_t range is
      // undefined.
      if (std::fabs(*number) > 1e15) {
        return Fail(std::string(msg::kGetFieldPrefix) + "Overflow (memo block number)");
      }
      std::string text;
      // ReadMemo has already set error_, so the failure is passed on as it is.
      if (!ReadMemo(static_cast<int64_t>(std::nearbyint(*number)), &text)) return false;
      *value = FieldValue::Text(std::move(text));
      break;
    }
    default:
      return Fail(msg::kInvalidFieldType);
  }
  error_ = msg::kOk;
  return true;
}

bool clsXBASE::ReadMemo(int64_t block, std::string* text) {
  std::string memo_path = MemoPathOf(path_);
  // Used only when no resolver was set; it lives for this one lookup.
  platform::CaseInsensitiveResolver own;
  std::string on_disk = ResolveMember(resolver_ ? *resolver_ : own, memo_path);
  if (on_disk.empty() || !FileExist(on_disk)) return Fail(msg::kDbtNotFound);
  std::string message;
  if (!ReadMemoBlock(on_disk, block, text, &message)) return Fail(std::move(message));
  return true;
}

}  // namespace brisken::ems
