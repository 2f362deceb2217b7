/*
 * Turns default values, overridden by those a test sets, into a folder of one-record tables and
 * the memo files they refer to. FieldsOf() fixes each table's layout, and Write() fills one row in
 * that order, adding memo texts as it meets 'M' fields. Setters only record choices, so they take
 * effect when they come before Write(). The path methods follow the same naming choices, so a test
 * can ask for a file's path and then damage or inspect that file.
 */
#include "tests/core/ems/support/ems_set_writer.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace brisken::testing {
namespace {

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for negative char values other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fields without an entry here, such as the company names, are written blank unless a test sets
// them.
std::map<std::string, std::string> Defaults(EmsTable table) {
  switch (table) {
    case EmsTable::kEnvelope:
      return {{"ESTFILE_ID", "EST-1"}, {"SUPP_NO", "0"}, {"EST_SYSTEM", "C"},
              {"TRANS_TYPE", "E"},     {"STATUS", "T"},  {"CREATE_DT", "20040315"}};
    case EmsTable::kAdmin1:
      return {{"CLM_NO", "CLM-1"},  {"POLICY_NO", "POL-1"}, {"INS_CO_NM", "ACME INS"},
              {"INSD_LN", "SMITH"}, {"INSD_FN", "JOHN"},    {"OWNR_LN", "DOE"},
              {"OWNR_FN", "JANE"},  {"CUST_PR", "I"}};
    case EmsTable::kAdmin2:
      return {{"CLMT_LN", "ROE"}, {"CLMT_FN", "RICHARD"}};
    case EmsTable::kVehicle:
      return {{"V_MODEL_YR", "2004"},
              {"V_MAKEDESC", "FORD"},
              {"V_MODEL", "F150"},
              {"V_VIN", "1FTRX18W1XKA12345"}};
    case EmsTable::kTotals:
      return {{"N_TTL_AMT", "1234.56"}};
    case EmsTable::kTaxTier:
      return {{"TIER_NO", "1"}};
    case EmsTable::kDetail:
      return {{"LINE_NO", "1"}};
  }
  return {};
}

}  // namespace

// The order here is the order of the bytes in the record. A value set for a name that is not
// listed is never written.
std::vector<DbfField> EmsSetWriter::FieldsOf(EmsTable table) {
  switch (table) {
    // CLM_NO also exists in admin-1, 30 wide instead of 10. Here it has no default and stays
    // blank.
    case EmsTable::kEnvelope:
      return {{"ESTFILE_ID", 'C', 38}, {"SUPP_NO", 'C', 3}, {"EST_SYSTEM", 'C', 1},
              {"TRANS_TYPE", 'C', 1},  {"STATUS", 'L', 1},  {"CREATE_DT", 'D', 8},
              {"CLM_NO", 'C', 10}};
    case EmsTable::kAdmin1:
      return {{"CLM_NO", 'C', 30},  {"POLICY_NO", 'C', 30}, {"INS_CO_NM", 'C', 35},
              {"INSD_LN", 'C', 35}, {"INSD_FN", 'C', 35},   {"INSD_CO_NM", 'C', 35},
              {"OWNR_LN", 'C', 35}, {"OWNR_FN", 'C', 35},   {"OWNR_CO_NM", 'C', 35},
              {"CUST_PR", 'C', 1},  {"LOSS_DESC", 'M', 10}};
    case EmsTable::kAdmin2:
      return {{"CLMT_LN", 'C', 35}, {"CLMT_FN", 'C', 35}, {"CLMT_CO_NM", 'C', 35}};
    case EmsTable::kVehicle:
      return {{"V_MODEL_YR", 'C', 4},
              {"V_MAKEDESC", 'C', 20},
              {"V_MODEL", 'C', 20},
              {"V_VIN", 'C', 25},
              {"V_MEMO", 'M', 10}};
    case EmsTable::kTotals:
      return {{"N_TTL_AMT", 'N', 12, 2}};
    case EmsTable::kTaxTier:
      return {{"TIER_NO", 'N', 2}};
    case EmsTable::kDetail:
      return {{"LINE_NO", 'N', 3}};
  }
  return {};
}

EmsSetWriter::EmsSetWriter(std::string folder, std::string base)
    : folder_(std::move(folder)), base_(std::move(base)) {}

EmsSetWriter& EmsSetWriter::Set(EmsTable table, const std::string& field,
                                const std::string& value) {
  // Setting the same field again replaces the earlier value.
  values_[table][field] = value;
  return *this;
}

std::string EmsSetWriter::Name(const std::string& suffix) const {
  std::string name = base_ + suffix;
  // Only the file name is upper-cased; the folder must keep its case to stay the same folder on
  // Linux.
  return folder_ + "/" + (upper_ ? Upper(name) : name);
}

std::string EmsSetWriter::PathOf(EmsTable table) const {
  // Only admin-1, admin-2 and vehicle carry a letter; the others are named alike in both styles.
  bool l = naming_ == Naming::kLettered;
  switch (table) {
    case EmsTable::kEnvelope:
      return Name(".env");
    case EmsTable::kAdmin1:
      return Name(l ? "a.ad1" : ".ad1");
    case EmsTable::kAdmin2:
      return Name(l ? "b.ad2" : ".ad2");
    case EmsTable::kVehicle:
      return Name(l ? "v.veh" : ".veh");
    case EmsTable::kTotals:
      return Name(".ttl");
    case EmsTable::kTaxTier:
      return Name(".pft");
    case EmsTable::kDetail:
      return Name(".lin");
  }
  return "";
}

std::string EmsSetWriter::MemoPathOf(EmsTable table) const {
  // Plain naming gives all tables one shared memo file, while lettered naming gives each of the
  // three its own.
  if (naming_ == Naming::kPlain) return Name(".dbt");
  return Name(table == EmsTable::kAdmin1   ? "a.dbt"
              : table == EmsTable::kAdmin2 ? "b.dbt"
                                           : "v.dbt");
}

std::string EmsSetWriter::Write(std::time_t mtime) const {
  std::filesystem::create_directories(folder_);
  // Keyed by path and written after the loop, because in plain naming admin-1 and vehicle add to
  // the same file. Short texts for both land in blocks 1 and 2.
  std::map<std::string, MemoFile> memo_files;
  // The detail table is not in this list, so no ".lin" file is written.
  for (EmsTable table : {EmsTable::kEnvelope, EmsTable::kAdmin1, EmsTable::kAdmin2,
                         EmsTable::kVehicle, EmsTable::kTotals, EmsTable::kTaxTier}) {
    if (std::find(omitted_.begin(), omitted_.end(), table) != omitted_.end()) continue;
    std::vector<DbfField> fields = FieldsOf(table);
    std::map<std::string, std::string> values = Defaults(table);
    auto over = values_.find(table);
    if (over != values_.end()) {
      for (const auto& [k, v] : over->second) values[k] = v;
    }
    std::vector<std::string> row;
    for (const DbfField& f : fields) {
      if (f.type == 'M') {
        auto memo = memos_.find(table);
        if (memo == memos_.end()) {
          // Without a memo text the field stays blank and no memo file is created for it.
          row.push_back("");
          continue;
        }
        std::string path = MemoPathOf(table);
        // try_emplace leaves an existing entry alone, so texts added by an earlier table are kept.
        auto it = memo_files.try_emplace(path, memo_style_).first;
        row.push_back(std::to_string(it->second.Add(memo->second)));
        continue;
      }
      row.push_back(values.count(f.name) ? values[f.name] : "");
    }
    DbfTable dbf(fields);
    dbf.AddRecord(row);
    WriteBytes(PathOf(table), dbf.Bytes(), mtime);
  }
  for (const auto& [path, memo] : memo_files) WriteBytes(path, memo.Bytes(), mtime);
  return PathOf(EmsTable::kEnvelope);
}

void WriteBytes(const std::string& path, const std::string& bytes, std::time_t mtime) {
  {
    // The inner scope closes the stream before the time is set; a later flush would move the
    // modification time to now.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (mtime != 0) {
    struct utimbuf times = {mtime, mtime};
    ::utime(path.c_str(), &times);
  }
}

}  // namespace brisken::testing
