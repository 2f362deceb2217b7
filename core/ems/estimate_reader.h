// Reading the header facts of an EMS estimate set (claim, policy, parties, vehicle, identifiers,
// estimating system) from its envelope, administrative and vehicle tables, on the shared readers of
// EmsState. Members of the set are found whatever their letter case on disk. Each operation closes
// the tables it opened before it returns; a failure leaves its reason in the ErrorMessage() of the
// reader that failed.
#pragma once

#include <string>

#include "core/ems/ems_state.h"
#include "core/ems/field_value.h"
#include "core/estimate_summary.h"

namespace brisken::ems {

// The envelope path without its ".env" ending, found without regard to case in the file name; ""
// when the file name holds no ".env".
std::string EstimateBaseName(const std::string& envelope_path);

// Fills *record (file lists, MIE path and totals left empty) from record 1 of the envelope,
// admin-1, admin-2 and vehicle tables, after proving that the ".ttl" table, and unless the system
// letter is "A" the ".pft" table, are readable. *record is untouched on failure; *reason, when
// given, then names the table that failed and its reader's message.
bool ReadEstimateSummary(EmsState& state, const std::string& envelope_path, EstimateSummary* record,
                         std::string* reason = nullptr);

// "LAST, FIRST", "LAST", "FIRST" or, with neither name, the company; all three trimmed.
std::string JoinPartyName(const std::string& last, const std::string& first,
                          const std::string& company);

// The named field from the envelope, else admin-1, else admin-2, else the vehicle table; false
// with an empty text when none of them has it or a table cannot be read. *reason, when given, then
// names the table that failed and why, or says that no table has the field.
bool GetEstimateFieldValue(EmsState& state, const std::string& envelope_path,
                           const std::string& field_name, FieldValue* value,
                           std::string* reason = nullptr);

}  // namespace brisken::ems
