/*
 * Holds the two fixed tables as function-local statics, which C++ initializes once even when
 * several threads make the first call, and hands out const references to them. Callers find a file
 * type by its position, so the order of those rows carries meaning.
 */
#include "core/ems/ems_file_types.h"

namespace brisken::ems {

// BuildEstimateFileList loops to kEmsFileTypeCount and treats index kMieFileType as the MIE file,
// so a row added or moved here needs both constants to agree. With base name 12345, row 1 is
// 12345a.ad1 in the lettered naming and 12345.ad1 in the plain one.
const std::vector<EmsFileType>& EmsFileTypes() {
  static const std::vector<EmsFileType> types = {
      {"Envelope", "EMSEnvelope", ".env", ".env"},
      {"Administrative-1", "EMSAdministration1", "a.ad1", ".ad1"},
      {"Administrative-2", "EMSAdministration2", "b.ad2", ".ad2"},
      {"Vehicle", "EMSVehicle", "v.veh", ".veh"},
      {"Detail", "EMSDetail", ".lin", ".lin"},
      {"Profile 1 (Header,Tax,Adjustments)", "EMSHeaderProfile", ".pfh", ".pfh"},
      {"Profile 2 (Parts)", "EMSPartsRates", ".pfp", ".pfp"},
      {"Profile 3 (Labor)", "EMSLaborRates", ".pfl", ".pfl"},
      {"Profile 4 (Materials)", "EMSMaterialsRates", ".pfm", ".pfm"},
      {"Profile 5 (Tax Tier)", "EMSTaxTierProfile", ".pft", ".pft"},
      {"Profile 6 (Other Charges)", "EMSAdditionalProfile", ".pfo", ".pfo"},
      {"Totals 1 (SubTotals)", "EMSSubtotals", ".stl", ".stl"},
      {"Totals 2 (Gross and Net)", "EMSTotals", ".ttl", ".ttl"},
      {"Non-OEM Supplier", "EMSNonOEMSupplier", ".ven", ".ven"},
      {"Admin-1 Memo", "EMSAdministration1Memos", "a.dbt", kNoFileEnding},
      {"Admin-2 Memo", "EMSAdministration2Memos", "b.dbt", kNoFileEnding},
      {"Vehicle Memo", "EMSVehicleMemos", "v.dbt", ".dbt"},
      {"MIE File", "MIELocation", kNoFileEnding, kNoFileEnding},
  };
  return types;
}

// Part names are unique, but temporary names are not: MIT201env, ADP201env and CCC201env all go to
// temp.env. A temp_file therefore cannot identify its row.
const std::vector<AssignmentPart>& AssignmentParts() {
  static const std::vector<AssignmentPart> parts = {
      {"MIT201env", "temp.env"},       {"MIT201ad1", "temp.ad1"},
      {"MIT201ad2", "temp.ad2"},       {"MIT201veh", "temp.veh"},
      {"MIT201ad1dbt", "tempad1.dbt"}, {"MIT201ad2dbt", "tempad2.dbt"},
      {"MIT201vehdbt", "tempveh.dbt"}, {"ADP201env", "temp.env"},
      {"ADP201ad1", "temp.ad1"},       {"ADP201ad2", "temp.ad2"},
      {"ADP201veh", "temp.veh"},       {"ADP201dbt", "temp.dbt"},
      {"CCC201env", "temp.env"},       {"CCC201ad1", "temp.ad1"},
      {"CCC201ad2", "temp.ad2"},       {"CCC201veh", "temp.veh"},
      {"CCC201dbt", "temp.dbt"},       {"MIEassign", "temp.mie"},
  };
  return parts;
}

}  // namespace brisken::ems
