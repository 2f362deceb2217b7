/*
 * Builds dBASE tables and memo files as byte strings in memory. A table stores finished
 * fixed-width rows, and Bytes() puts a header and one 32-byte descriptor per field in front of
 * them. A memo file grows by whole blocks, and Add() returns the block number that the caller
 * writes as text into an 'M' field. That number is the one link between the two, so a memo is
 * added before the record that quotes it.
 */
#include "tests/core/ems/support/dbase_writer.h"

#include <algorithm>
#include <cstring>

namespace brisken::testing {
namespace {

void PutLe(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Cutting keeps the left end even for right-aligned values: "12345" in width 3 gives "123".
std::string Fit(const std::string& value, size_t width, bool right) {
  std::string v = value.substr(0, width);
  std::string pad(width - v.size(), ' ');
  return right ? pad + v : v + pad;
}

}  // namespace

DbfTable::DbfTable(std::vector<DbfField> fields, uint8_t version)
    : version(version), fields_(std::move(fields)) {}

size_t DbfTable::record_length() const {
  // Starts at 1 for the deletion mark in front of each record.
  size_t n = 1;
  for (const DbfField& f : fields_) n += f.length;
  return n;
}

int DbfTable::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void DbfTable::AddRecord(const std::vector<std::string>& values, bool deleted) {
  std::string rec(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < fields_.size(); ++i) {
    const DbfField& f = fields_[i];
    std::string v = i < values.size() ? values[i] : "";
    // Clearing bit 0x20 upper-cases the letter, so 'n' aligns like 'N'; the descriptor keeps the
    // type as given.
    char t = static_cast<char>(f.type & ~0x20);
    rec += Fit(v, f.length, t == 'N' || t == 'M');
  }
  records_.push_back(rec);
}

std::string DbfTable::Bytes() const {
  std::string out(32, '\0');
  out[0] = static_cast<char>(version);
  out[1] = 104;  // 2004-03-15
  out[2] = 3;
  out[3] = 15;
  PutLe(out, 4, records_.size(), 4);
  PutLe(out, 8, header_length(), 2);
  PutLe(out, 10, record_length(), 2);
  for (const DbfField& f : fields_) {
    std::string d(32, '\0');
    // The cap of 11 protects the type byte that follows the name; a full-length name has no NUL.
    std::memcpy(d.data(), f.name.data(), std::min<size_t>(f.name.size(), 11));
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    out += d;
  }
  out += '\x0D';
  for (const std::string& r : records_) out += r;
  if (end_byte) out += '\x1A';
  return out;
}

MemoFile::MemoFile(Style style, uint16_t block_size)
    : style_(style), block_size_(style == Style::kDb3 || block_size == 0 ? 512 : block_size) {}

int64_t MemoFile::Add(const std::string& text) {
  // Block 0 is the header, and the body is always whole blocks, so the division is exact.
  int64_t block = 1 + static_cast<int64_t>(body_.size()) / block_size_;
  std::string entry;
  if (style_ == Style::kDb3) {
    entry = text + "\x1A\x1A";
  } else {
    entry.assign(8, '\0');
    PutLe(entry, 0, 0x0008FFFF, 4);
    PutLe(entry, 4, text.size(), 4);
    entry += text;
  }
  // Rounds up to whole blocks: 602 bytes become 1024 with 512-byte blocks.
  size_t padded = (entry.size() + block_size_ - 1) / block_size_ * block_size_;
  entry.resize(padded, '\0');
  body_ += entry;
  return block;
}

std::string MemoFile::Bytes() const {
  std::string head(static_cast<size_t>(block_size_), '\0');
  PutLe(head, 0, 1 + body_.size() / block_size_, 4);  // next free block
  head[16] = style_ == Style::kDb3 ? 0x03 : 0x00;
  if (style_ == Style::kDb4) PutLe(head, 20, static_cast<uint64_t>(block_size_), 2);
  return head + body_;
}

}  // namespace brisken::testing
