// estimate info | field | list | attach | locate-mie: reading EMS estimates from the command line.
#include <ostream>

#include "cli/command.h"
#include "cli/json_output.h"
#include "core/automation/io.h"
#include "core/config/file_helpers.h"
#include "core/ems/estimate_files.h"
#include "core/ems/estimate_picker.h"
#include "core/ems/estimate_reader.h"
#include "core/ems/member_names.h"
#include "core/ems/mie_files.h"
#include "platform/file_io.h"

namespace brisken::cli {
namespace {

// Both output forms are made from this object, so a field added here shows up in the text as well
// as in the JSON.
ordered_json SummaryJson(const ems::EmsState& ems, const EstimateSummary& r) {
  ordered_json j;
  j["envelope_path"] = NameText(r.envelope_path);
  // The table pairs an output name with a pointer to a member of EstimateSummary, and r.*member
  // reads that member from this record.
  for (const auto& [name, member] : kEstimateFieldNames) j[name] = TableText(r.*member);
  j["base_name"] = NameText(r.base_name);
  j["system_letter"] = TableText(r.system_letter);
  j["total_size"] = r.total_size;
  // Created as an array so that an estimate without files gives [] and not null.
  ordered_json files = ordered_json::array();
  for (const EstimateFile& f : r.files) {
    ordered_json file;
    file["path"] = NameText(f.path);
    file["size"] = f.size;
    file["type"] = f.type;
    // The type is an index into file_types. A negative or too large one gives an empty table name
    // instead of reading outside the list.
    file["table"] = f.type >= 0 && f.type < static_cast<int>(ems.file_types.size())
                        ? ems.file_types[f.type].table_name
                        : "";
    files.push_back(file);
  }
  j["files"] = files;
  return j;
}

// Expects an object from SummaryJson: "files" must be present, because operator[] on a const
// object may not be used with a missing key.
void PrintSummary(std::ostream& out, const ordered_json& j) {
  for (const auto& [key, value] : j.items()) {
    // The files are left for the second loop, which gives each its own indented line.
    if (key == "files") continue;
    out << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
  }
  for (const auto& f : j["files"]) {
    out << "  " << f["table"].get<std::string>() << "  " << f["size"].dump() << "  "
        << f["path"].get<std::string>() << "\n";
  }
}

// The summary as JSON with --json, else as lines of text.
void PrintRecord(CommandContext& ctx, const ordered_json& j) {
  if (ctx.json) {
    PrintJson(*ctx.out, j);
  } else {
    PrintSummary(*ctx.out, j);
  }
}

// Returns the exit code, so a command can end with "return Fail(...)".
int Fail(CommandContext& ctx, const std::string& message) {
  *ctx.err << "brisken-cli: " << message << "\n";
  return 1;
}

// An empty list says where it looked, so that a workstation without its folders set is told how.
void ExplainNoEstimates(CommandContext& ctx, const std::vector<std::string>& folders) {
  // folders[0] is reported as EMSExportPath1, so callers pass the list without its unused slot 0.
  // Empty entries are passed over but still counted: with {"", "D:/EMS"} the line says
  // EMSExportPath2.
  std::string looked;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].empty()) continue;
    looked += "\n  EMSExportPath" + std::to_string(i + 1) + " = " + folders[i] +
              (config::FolderExists(folders[i]) ? "" : " (no such folder)");
  }
  *ctx.err << "brisken-cli: no estimates found; "
           << (looked.empty() ? "no estimate folder is set" : "looked in:" + looked) << "\n"
           << "Set a folder with: brisken-cli settings set EMSExportPath1 FOLDER\n";
}

}  // namespace

// The summary is read first, then the file list is built for that record, and SummaryJson comes
// last because it prints the files. Needs the estimate's path as the first argument.
int RunEstimateInfo(CommandContext& ctx) {
  ems::EmsState& ems = ctx.state->ems;
  EstimateSummary record;
  std::string reason;
  if (!ems::ReadEstimateSummary(ems, ctx.args[0], &record, &reason)) {
    return Fail(ctx, "cannot read the estimate: " + reason);
  }
  ems::BuildEstimateFileList(ems, ctx.state->env, record);
  ordered_json j = SummaryJson(ems, record);
  PrintRecord(ctx, j);
  return 0;
}

int RunEstimateField(CommandContext& ctx) {
  ems::FieldValue value;
  std::string reason;
  if (!ems::GetEstimateFieldValue(ctx.state->ems, ctx.args[0], ctx.args[1], &value, &reason)) {
    return Fail(ctx, "cannot read the field: " + reason);
  }
  if (ctx.json) {
    ordered_json j;
    j["field"] = NameText(ctx.args[1]);
    // A flag becomes a real JSON boolean, whereas a date is written as text because JSON has no
    // date type.
    switch (value.kind) {
      case ems::FieldValue::Kind::kBool:
        j["type"] = "boolean";
        j["value"] = value.flag;
        break;
      case ems::FieldValue::Kind::kDate:
        j["type"] = "date";
        j["value"] = value.ToText();
        break;
      case ems::FieldValue::Kind::kText:
        j["type"] = "text";
        j["value"] = TableText(value.text);
        break;
    }
    PrintJson(*ctx.out, j);
  } else {
    *ctx.out << value.ToText() << "\n";
  }
  return 0;
}

int RunEstimateList(CommandContext& ctx) {
  ctx.state->settings.LoadSettings();
  const auto& folders = ctx.state->settings.record().estimate_folder;
  // One resolver serves both the search and the reading of details below.
  platform::CaseInsensitiveResolver resolver;
  // Slot 0 of the folder list is dropped here, as it is in the call to ExplainNoEstimates, so the
  // search and the explanation cover the same folders.
  std::vector<ems::QuoteFile> files =
      ems::FindAndSortQuoteFiles({folders.begin() + 1, folders.end()}, &resolver);
  std::vector<ems::EstimateCandidate> rows = ems::LoadCandidateList(files);
  ordered_json list = ordered_json::array();
  // A non-const reference, because the details are loaded into the row before its fields are read.
  for (ems::EstimateCandidate& c : rows) {
    ems::LoadCandidateDetails(c, resolver);
    ordered_json j;
    j["envelope_path"] = NameText(c.envelope_path);
    // The format gives 19 characters for a four-digit year, plus the closing zero.
    char date[32];
    const std::tm tm = platform::LocalTimeOf(c.file_date);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
    j["file_date"] = date;
    j["system_code"] = c.system_code;
    j["estimate_id"] = TableText(c.estimate_id);
    j["supplement"] = c.supplement;
    j["company"] = TableText(c.insurance_company);
    j["claim_number"] = TableText(c.claim_number);
    j["policy_number"] = TableText(c.policy_number);
    j["insured"] = TableText(c.insured);
    j["owner"] = TableText(c.owner);
    j["claimant"] = TableText(c.claimant);
    j["vehicle"] = TableText(c.vehicle);
    j["vin"] = TableText(c.vin);
    // An unknown total becomes null, which keeps it apart from a total of 0. Both branches are
    // wrapped in ordered_json so that they have one type.
    j["total_cents"] = c.total_cents ? ordered_json(*c.total_cents) : ordered_json(nullptr);
    list.push_back(j);
  }
  // The explanation goes to the error stream, so with --json the output is still a valid empty
  // array. An empty list is not a failure and exits with 0.
  if (list.empty()) ExplainNoEstimates(ctx, {folders.begin() + 1, folders.end()});
  if (ctx.json) {
    PrintJson(*ctx.out, list);
    return 0;
  }
  // The text rows are made from the JSON rows, so the null total has to be turned back into
  // nullopt for FormatAmount.
  for (const auto& j : list) {
    *ctx.out << j["file_date"].get<std::string>() << "  " << j["system_code"].dump() << "  "
             << (j["supplement"].get<bool>() ? "S" : "E") << "  "
             << j["claim_number"].get<std::string>() << "  " << j["vehicle"].get<std::string>()
             << "  "
             << ems::FormatAmount(j["total_cents"].is_null()
                                      ? std::nullopt
                                      : std::optional<int32_t>(j["total_cents"].get<int32_t>()))
             << "  " << j["envelope_path"].get<std::string>() << "\n";
  }
  return 0;
}

int RunEstimateAttach(CommandContext& ctx) {
  automation::IO io(*ctx.state);
  // The call tells success or failure but no reason, so after a failure the file is looked up and
  // read again to find one to print.
  if (!io.ManualSelectEMS(automation::Variant::Text(ctx.args[0]))) {
    platform::CaseInsensitiveResolver resolver;
    const std::string path = ems::ResolveExistingFile(resolver, ctx.args[0]);
    // This text stays when no existing file matches the path; otherwise the read below is given
    // the chance to replace it.
    std::string reason = ctx.args[0] + ": File Not Found";
    EstimateSummary unused;
    if (!path.empty()) ems::ReadEstimateSummary(ctx.state->ems, path, &unused, &reason);
    return Fail(ctx, "cannot attach the estimate: " + reason);
  }
  // The list counts from 1, so the count is also the index of its last entry, which is the
  // estimate just attached. With three estimates this reads number 3.
  const EstimateSummary& r =
      ctx.state->lists.Estimate(ctx.state->lists.Count(ListKind::kEstimates));
  ordered_json j = SummaryJson(ctx.state->ems, r);
  j["estimates_count"] = ctx.state->lists.Count(ListKind::kEstimates);
  PrintRecord(ctx, j);
  return 0;
}

// With --json the object is printed whether or not a file was found. In text form the output is
// the bare path or nothing, which suits scripts. A miss also goes to the error stream and exits
// with 1 in both forms.
int RunEstimateLocateMie(CommandContext& ctx) {
  ctx.state->settings.LoadSettings();
  const std::string& folder = ctx.state->settings.record().mie_retrieval;
  std::string path;
  bool found = ems::LocateMIEFile(folder, ctx.args[0], &path);
  if (ctx.json) {
    ordered_json j;
    j["claim_number"] = NameText(ctx.args[0]);
    j["retrieval_folder"] = NameText(folder);
    j["found"] = found;
    j["path"] = NameText(path);
    PrintJson(*ctx.out, j);
  } else if (found) {
    *ctx.out << path << "\n";
  }
  if (!found)
    *ctx.err << "brisken-cli: no MIE file for claim " << ctx.args[0] << " in " << folder << "\n";
  return found ? 0 : 1;
}

}  // namespace brisken::cli
