/*
 * Completes an estimate candidate by reading record 1 of up to four tables that lie beside its
 * envelope. LoadCandidateDetails cuts a base name out of the envelope path and tries the possible
 * endings through OpenFirst. One clsXBASE reader serves the tables in turn, so the fields of one
 * must be copied out before the next is opened. A table that cannot be read leaves its members as
 * they were, and the candidate still counts as loaded, so it is not tried again.
 */
#include <cmath>
#include <limits>

#include "core/ems/estimate_candidates.h"
#include "core/ems/member_names.h"
#include "core/ems/xbase.h"
#include "core/number_text.h"

namespace brisken::ems {
namespace {

// Opens the first of paths that resolves and opens, and reads its record 1.
bool OpenFirst(clsXBASE& table, platform::CaseInsensitiveResolver& resolver,
               std::initializer_list<std::string> paths) {
  for (const std::string& path : paths) {
    std::string on_disk = ResolveMember(resolver, path);
    // The first file that opens decides the result: if its record 1 cannot be read, the later
    // paths are not tried.
    if (!on_disk.empty() && table.OpenFile(on_disk)) return table.ReadRecord(1);
  }
  return false;
}

std::string Field(clsXBASE& table, const char* name) {
  FieldValue v;
  table.GetFieldData(name, &v);
  return TrimRight(v.ToText());
}

std::optional<int32_t> Cents(const std::string& amount) {
  std::optional<double> value = ParseNumberText(amount);
  if (!value) return std::nullopt;
  // An amount of 0.125 gives 12.5 and becomes 12, while 0.375 gives 37.5 and becomes 38.
  double cents = std::nearbyint(*value * 100);  // halves to even
  // Converting a double beyond the int32_t range is undefined, so this test must precede the cast.
  // The largest amount kept is 21474836.47.
  if (cents < std::numeric_limits<int32_t>::min() || cents > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(cents);
}

}  // namespace

std::string TrimRight(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string JoinLastFirst(const std::string& last, const std::string& first) {
  std::string l = TrimRight(last), f = TrimRight(first);
  if (f.empty()) return l;
  return l.empty() ? f : l + ", " + f;
}

void LoadCandidateDetails(EstimateCandidate& c, platform::CaseInsensitiveResolver& resolver) {
  const std::string& path = c.envelope_path;
  // Drops the four characters of the ending: "12345.env" gives "12345", tried as "12345.ad1" and
  // then "12345a.ad1".
  const std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
  clsXBASE table;
  std::string customer;
  if (OpenFirst(table, resolver, {base + ".ad1", base + "a.ad1"})) {
    c.claim_number = Field(table, "CLM_NO");
    c.policy_number = Field(table, "POLICY_NO");
    c.insurance_company = Field(table, "INS_CO_NM");
    c.insured = JoinLastFirst(Field(table, "INSD_LN"), Field(table, "INSD_FN"));
    c.owner = JoinLastFirst(Field(table, "OWNR_LN"), Field(table, "OWNR_FN"));
    customer = Field(table, "CUST_PR");
  }
  // Admin-1 must be read first, because customer stays empty without it and admin-2 is then
  // skipped.
  if (customer == "C" && OpenFirst(table, resolver, {base + ".ad2", base + "b.ad2"})) {
    c.claimant = JoinLastFirst(Field(table, "CLMT_LN"), Field(table, "CLMT_FN"));
  }
  if (OpenFirst(table, resolver, {base + ".veh", base + "v.veh"})) {
    // Only trailing blanks go: a blank model year leaves a leading blank.
    c.vehicle = Field(table, "V_MODEL_YR") + " " + Field(table, "V_MAKEDESC") + " " +
                Field(table, "V_MODEL");
    c.vin = Field(table, "V_VIN");
  }
  if (OpenFirst(table, resolver, {base + ".ttl"})) {
    FieldValue amount;
    if (table.GetFieldData("N_TTL_AMT", &amount)) c.total_cents = Cents(amount.text);
  }
  table.CloseFile();
  c.details_loaded = true;
}

}  // namespace brisken::ems
