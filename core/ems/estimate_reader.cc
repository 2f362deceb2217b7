#include "core/ems/estimate_reader.h"

#include "core/config/file_helpers.h"
#include "core/ems/ems_messages.h"
#include "core/ems/member_names.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

// Closes the shared readers an operation used, whatever way it ends, and detaches the resolver
// that lives only as long as the operation.
class TableSession {
 public:
  explicit TableSession(EmsState& state) : state_(state) {}
  ~TableSession() {
    for (clsXBASE* r : used_) {
      r->CloseFile();
      r->set_resolver(nullptr);
    }
  }

  // Opens the first of the names that opens and reads its record 1.
  bool OpenFirstRecord(SharedReader which, std::initializer_list<std::string> paths) {
    clsXBASE& reader = state_.Reader(which);
    reader.set_resolver(&resolver_);
    used_.push_back(&reader);
    // The reason names the first table that exists but fails, else every name tried.
    failure_.clear();
    for (const std::string& path : paths) {
      std::string on_disk = ResolveMember(resolver_, path);
      if (reader.OpenFile(on_disk.empty() ? path : on_disk)) {
        if (reader.CheckFieldLayout() && reader.ReadRecord(1)) return true;
        failure_ = on_disk + ": " + reader.ErrorMessage();
        return false;
      }
      if (!on_disk.empty() && failure_.empty()) failure_ = on_disk + ": " + reader.ErrorMessage();
    }
    if (failure_.empty()) {
      for (const std::string& path : paths) failure_ += (failure_.empty() ? "" : " or ") + path;
      failure_ += std::string(": ") + reader.ErrorMessage();
    }
    return false;
  }

  const std::string& failure() const { return failure_; }

  std::string Text(SharedReader which, const std::string& field) {
    FieldValue v;
    state_.Reader(which).GetFieldData(field, &v);
    return v.ToText();
  }

 private:
  EmsState& state_;
  platform::CaseInsensitiveResolver resolver_;
  std::vector<clsXBASE*> used_;
  std::string failure_;
};

// The envelope, admin-1, admin-2 and vehicle tables, each at record 1.
bool OpenHeaderTables(TableSession& s, const std::string& envelope_path, const std::string& base) {
  return s.OpenFirstRecord(SharedReader::kEnvelope, {envelope_path}) &&
         s.OpenFirstRecord(SharedReader::kAdmin1, {base + ".ad1", base + "a.ad1"}) &&
         s.OpenFirstRecord(SharedReader::kAdmin2, {base + ".ad2", base + "b.ad2"}) &&
         s.OpenFirstRecord(SharedReader::kVehicle, {base + ".veh", base + "v.veh"});
}

}  // namespace

std::string EstimateBaseName(const std::string& envelope_path) {
  // Only the file name is searched: a folder such as "/data/claims.env/" is not an ending.
  size_t name_start = envelope_path.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::string upper = platform::ToUpperAscii(envelope_path);
  size_t at = upper.find(".ENV", name_start);
  return at == std::string::npos ? "" : envelope_path.substr(0, at);
}

bool ReadEstimateSummary(EmsState& state, const std::string& envelope_path, EstimateSummary* record,
                         std::string* reason) {
  const std::string base = EstimateBaseName(envelope_path);
  if (base.empty()) {
    if (reason) *reason = envelope_path + ": not an envelope (no \".env\" in the name)";
    return false;
  }
  TableSession s(state);
  auto fail = [&] {
    if (reason) *reason = s.failure();
    return false;
  };
  if (!OpenHeaderTables(s, envelope_path, base)) return fail();
  const std::string system = s.Text(SharedReader::kEnvelope, "EST_SYSTEM");
  // These two only have to be readable; none of their fields is used.
  if (!s.OpenFirstRecord(SharedReader::kTotals, {base + ".ttl"})) return fail();
  if (platform::ToUpperAscii(system) != "A" &&
      !s.OpenFirstRecord(SharedReader::kTaxTier, {base + ".pft"})) {
    return fail();
  }

  EstimateSummary r;
  r.envelope_path = envelope_path;
  r.base_name = base;
  r.estimate_id = s.Text(SharedReader::kEnvelope, "ESTFILE_ID");
  r.supplement_number = s.Text(SharedReader::kEnvelope, "SUPP_NO");
  r.system_letter = system;
  r.policy_number = s.Text(SharedReader::kAdmin1, "POLICY_NO");
  r.claim_number = s.Text(SharedReader::kAdmin1, "CLM_NO");
  r.insured = JoinPartyName(s.Text(SharedReader::kAdmin1, "INSD_LN"),
                            s.Text(SharedReader::kAdmin1, "INSD_FN"),
                            s.Text(SharedReader::kAdmin1, "INSD_CO_NM"));
  r.owner = JoinPartyName(s.Text(SharedReader::kAdmin1, "OWNR_LN"),
                          s.Text(SharedReader::kAdmin1, "OWNR_FN"),
                          s.Text(SharedReader::kAdmin1, "OWNR_CO_NM"));
  r.vehicle = config::Trim(config::Trim(s.Text(SharedReader::kVehicle, "V_MODEL_YR")) + " " +
                           config::Trim(s.Text(SharedReader::kVehicle, "V_MAKEDESC")) + " " +
                           config::Trim(s.Text(SharedReader::kVehicle, "V_MODEL")));
  *record = std::move(r);
  return true;
}

std::string JoinPartyName(const std::string& last, const std::string& first,
                          const std::string& company) {
  std::string l = config::Trim(last), f = config::Trim(first);
  if (l.empty() && f.empty()) return config::Trim(company);
  if (!l.empty()) return f.empty() ? l : l + ", " + f;
  return f;
}

bool GetEstimateFieldValue(EmsState& state, const std::string& envelope_path,
                           const std::string& field_name, FieldValue* value, std::string* reason) {
  *value = FieldValue();
  std::string why;
  const std::string base = EstimateBaseName(envelope_path);
  if (base.empty()) {
    why = envelope_path + ": not an envelope (no \".env\" in the name)";
  } else {
    TableSession s(state);
    if (!OpenHeaderTables(s, envelope_path, base)) {
      why = s.failure();
    } else {
      for (SharedReader which : {SharedReader::kEnvelope, SharedReader::kAdmin1,
                                 SharedReader::kAdmin2, SharedReader::kVehicle}) {
        clsXBASE& reader = state.Reader(which);
        if (reader.GetFieldData(field_name, value)) return true;
        // A table that has the field but cannot give it (a lost memo file) is the reason to
        // report, not the tables that lack the field.
        if (why.empty() && reader.ErrorMessage() != msg::kInvalidFieldName)
          why = reader.path() + ": " + reader.ErrorMessage();
      }
      if (why.empty()) why = "no field " + field_name + " in the envelope, admin or vehicle tables";
      *value = FieldValue();
    }
  }
  if (reason) *reason = why;
  return false;
}

}  // namespace brisken::ems
