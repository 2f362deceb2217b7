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

struct EstimateSummary {
  std::string envelope_path;  // the ".env" file; the list reports it as the item's name
  std::string estimate_id;    // ESTFILE_ID as stored, trailing blanks kept
  std::string supplement_number;
  std::string vehicle;
  std::string owner;
  std::string insured;
  std::string claim_number;
  std::string policy_number;
  std::string base_name;  // envelope path without its ".env" ending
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
