// Builds dBASE tables and memo files byte by byte for tests, fuzz seeds and benchmarks, so that
// every fixture is made by the test that uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisken::testing {

struct DbfField {
  std::string name;  // up to 11 characters, stored as given (NUL padded)
  char type = 'C';
  uint8_t length = 10;
  uint8_t decimals = 0;
};

class DbfTable {
 public:
  explicit DbfTable(std::vector<DbfField> fields, uint8_t version = 0x03);

  // One value per field, in field order; missing values are blank. Character and date values are
  // left-aligned, numeric and memo (block number) values right-aligned, each cut to its width.
  void AddRecord(const std::vector<std::string>& values, bool deleted = false);

  // The whole file: header, descriptors, 0x0D, records and a trailing 0x1A end byte.
  std::string Bytes() const;
  // Offsets a damage test needs.
  size_t header_length() const { return 32 + 32 * fields_.size() + 1; }
  size_t record_length() const;
  int FieldIndex(const std::string& name) const;

  const std::vector<DbfField>& fields() const { return fields_; }
  uint8_t version = 0x03;
  bool end_byte = true;

 private:
  std::vector<DbfField> fields_;
  std::vector<std::string> records_;
};

// A memo file. dBASE III: texts end with 0x1A 0x1A and fill whole 512-byte blocks. dBASE IV: each
// block starts with FF FF 08 00 and the text length.
class MemoFile {
 public:
  enum class Style { kDb3, kDb4 };
  explicit MemoFile(Style style, uint16_t block_size = 512);

  // Appends a text and returns its block number.
  int64_t Add(const std::string& text);
  std::string Bytes() const;

 private:
  Style style_;
  int64_t block_size_;
  std::string body_;  // everything after the header block
};

}  // namespace brisken::testing
