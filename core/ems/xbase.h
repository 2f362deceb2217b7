// clsXBASE: a small read-only reader for one dBASE III/IV table at a time, with its memo file.
// It opens and validates a table, learns its field list, loads one record by number and returns
// one field of that record by name, following memo fields into the ".dbt" file beside the table.
//
// Every operation reports failure through its result and leaves the reason in ErrorMessage(); no
// operation throws. The table stays open from OpenFile to CloseFile (or the next OpenFile, or the
// end of the object). Whatever a damaged header claims, the reader never reads outside the file or
// the record, allocates at most the size of the file, and every loop ends at the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ems/field_value.h"

namespace brisken::platform {
class CaseInsensitiveResolver;
}

namespace brisken::ems {

struct XBaseField {
  char name[11] = {};  // as stored, NUL padded; compared byte for byte
  char type = 0;
  uint8_t length = 0;
  uint8_t decimals = 0;
  int32_t position = 0;  // 1-based within the record; 1 is the deletion flag
};

class clsXBASE {
 public:
  clsXBASE() = default;
  ~clsXBASE();
  clsXBASE(const clsXBASE&) = delete;
  clsXBASE& operator=(const clsXBASE&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& ErrorMessage() const { return error_; }
  int32_t RecordCount() const { return IsOpen() ? record_count_ : 0; }

  // Opens path (the exact name; the caller resolves letter case) and validates its header. Closes
  // whatever this reader had open first.
  bool OpenFile(const std::string& path);
  // Always true; ErrorMessage() stays as it was.
  bool CloseFile();
  // True for a regular file longer than zero bytes. Leaves ErrorMessage() alone.
  static bool FileExist(const std::string& path);
  // Loads record n (1..RecordCount()) and makes it the current record.
  bool ReadRecord(int32_t n);
  // Extracts the named field of the current record. *value is reset first and stays "" on failure.
  bool GetFieldData(const std::string& name, FieldValue* value);

  // False, with a "READ: " message, when the fields together reach past the record: the table is
  // damaged and the values of its fields cannot be trusted. The reader itself still reads the
  // fields that fit.
  bool CheckFieldLayout();

  // The memo file of the table is looked up through resolver when one is set (so that a folder is
  // listed at most once per operation); the resolver must outlive its use here.
  void set_resolver(platform::CaseInsensitiveResolver* resolver) { resolver_ = resolver; }

  const std::vector<XBaseField>& fields() const { return fields_; }
  const std::string& path() const { return path_; }
  int32_t current_record() const { return current_record_; }

 private:
  void ReleaseTable();
  bool Fail(std::string message);
  bool ReadHeader(int64_t file_length);
  bool ReadDescriptors(int64_t file_length);
  bool ReadMemo(int64_t block, std::string* text);

  int fd_ = -1;
  std::string path_;
  std::vector<XBaseField> fields_;
  int32_t record_count_ = 0;
  int32_t header_length_ = 0;
  int32_t record_length_ = 0;
  int32_t current_record_ = 0;
  std::string record_;
  std::string head_;  // the first bytes of the file, read once at open
  std::string error_ = "OK";
  platform::CaseInsensitiveResolver* resolver_ = nullptr;
};

}  // namespace brisken::ems
