// The estimate summary record: what the program keeps for each estimate in the "Estimates" list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisken {

struct EstimateFile {
  std::string path;
  int64_t size = 0;
  int type = 0;  // index into EMSFileTypes
};

// What an estimate says about itself: the values the picker shows, the page reads with
// GetBasicEstimateInfo, the command line prints and an upload sends as its Preparse values.
struct EstimateFields {
  std::string estimate_id;  // ESTFILE_ID as stored, trailing blanks kept
  std::string supplement_number;
  std::string vehicle;
  std::string owner;
  std::string insured;
  std::string claim_number;
  std::string policy_number;

  // The fields alone, to copy them from one kind of record to another in one step.
  EstimateFields& fields() { return *this; }
  const EstimateFields& fields() const { return *this; }
};

// The fields, each written by name, with the names the command line's JSON gives them.
struct EstimateFieldName {
  const char* name;
  std::string EstimateFields::*member;
};
inline constexpr EstimateFieldName kEstimateFieldNames[] = {
    {"estimate_id", &EstimateFields::estimate_id},
    {"supplement_number", &EstimateFields::supplement_number},
    {"vehicle", &EstimateFields::vehicle},
    {"owner", &EstimateFields::owner},
    {"insured", &EstimateFields::insured},
    {"claim_number", &EstimateFields::claim_number},
    {"policy_number", &EstimateFields::policy_number},
};

struct EstimateSummary : EstimateFields {
  std::string envelope_path;  // the ".env" file; the list reports it as the item's name
  std::string base_name;      // envelope path without its ".env" ending
  std::string system_letter;
  std::vector<EstimateFile> files;  // built by BuildEstimateFileList before an upload
  int64_t total_size = 0;
  std::string mie_path;
};

// The names these had when the record lived with ems; new code uses the names above.
namespace ems {
using brisken::EstimateFile;
using brisken::EstimateSummary;
}  // namespace ems

}  // namespace brisken
