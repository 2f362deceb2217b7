// Writes a whole EMS estimate set into a folder: envelope, admin-1, admin-2, vehicle, totals, tax
// tier profile and memo files, in the plain (12345.ad1) or lettered (12345a.ad1) naming, with file
// names in lower or upper case and dBASE III or IV memo files. Every field has a sensible default
// that a test overrides with Set().
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tests/core/ems/support/dbase_writer.h"

namespace brisken::testing {

enum class EmsTable { kEnvelope, kAdmin1, kAdmin2, kVehicle, kTotals, kTaxTier, kDetail };

class EmsSetWriter {
 public:
  enum class Naming { kPlain, kLettered };

  EmsSetWriter(std::string folder, std::string base);

  EmsSetWriter& Set(EmsTable table, const std::string& field, const std::string& value);
  EmsSetWriter& naming(Naming n) {
    naming_ = n;
    return *this;
  }
  EmsSetWriter& upper_case(bool on) {
    upper_ = on;
    return *this;
  }
  EmsSetWriter& memo_style(MemoFile::Style s) {
    memo_style_ = s;
    return *this;
  }
  // Leaves one table out of the set.
  EmsSetWriter& omit(EmsTable table) {
    omitted_.push_back(table);
    return *this;
  }
  // Memo text of the admin-1 field LOSS_DESC and of the vehicle field V_MEMO.
  EmsSetWriter& memo(EmsTable table, const std::string& text) {
    memos_[table] = text;
    return *this;
  }

  // Writes the files and returns the envelope's path. mtime, when not 0, is given to every file.
  std::string Write(std::time_t mtime = 0) const;

  // The path the set gives a table (or, for kDetail, the ".lin" file).
  std::string PathOf(EmsTable table) const;
  std::string MemoPathOf(EmsTable table) const;

  static std::vector<DbfField> FieldsOf(EmsTable table);

 private:
  std::string Name(const std::string& suffix) const;

  std::string folder_, base_;
  Naming naming_ = Naming::kPlain;
  bool upper_ = false;
  MemoFile::Style memo_style_ = MemoFile::Style::kDb3;
  std::map<EmsTable, std::map<std::string, std::string>> values_;
  std::map<EmsTable, std::string> memos_;
  std::vector<EmsTable> omitted_;
};

// Writes bytes to path, replacing it; sets the modification time when mtime is not 0.
void WriteBytes(const std::string& path, const std::string& bytes, std::time_t mtime = 0);

}  // namespace brisken::testing
