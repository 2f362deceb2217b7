/*
 * Runs the estimate picker: it fills a grid of candidates, lets a click tick one row, and adds the
 * chosen estimate to the list. Open clears the old state, calls Refresh and may then look for a
 * row to offer for automatic attachment; OnAutoAttachTimer builds that offer and AnswerAutoAttach
 * acts on the reply. Rows count from 1, while candidates_ counts from 0. Details are read on
 * demand through Loaded, with the resolver that Refresh filled.
 */
#include "core/ems/estimate_picker.h"

#include <cstdio>

#include "core/ems/ems_messages.h"
#include "core/ems/mie_files.h"
#include "core/window_names.h"
#include "platform/file_io.h"

namespace brisken::ems {

using platform::MsgIcon;

namespace {

// Pairs each SetWaitCursor(true) with a SetWaitCursor(false) when the scope ends, so early returns
// restore the cursor too.
class WaitCursor {
 public:
  explicit WaitCursor(platform::UiPort* ui) : ui_(ui) { ui_->SetWaitCursor(true); }
  ~WaitCursor() { ui_->SetWaitCursor(false); }

 private:
  platform::UiPort* ui_;
};

PickerCell Text(std::string text) {
  PickerCell c;
  c.kind = PickerCell::Kind::kText;
  c.text = std::move(text);
  return c;
}

PickerCell Integer(int64_t n) {
  PickerCell c;
  c.kind = PickerCell::Kind::kInteger;
  c.integer = n;
  return c;
}

}  // namespace

// The extra element lets selected_ be indexed directly by row, from 1 to 120; index 0 stands for
// no row.
EstimatePicker::EstimatePicker(EstimatePickerDeps deps)
    : deps_(deps), selected_(kMaxCandidates + 1, false), mode_text_(msg::kModeAttach) {}

void EstimatePicker::Open(const EstimatePickRequest& request) {
  request_ = request;
  {
    // The inner block ends this cursor before Refresh sets up its own.
    WaitCursor wait(deps_.ui);
    deps_.settings->LoadSettings();
    notifier_.BeginReset();
    selected_.assign(kMaxCandidates + 1, false);
    candidates_.clear();
    auto_row_ = -1;
    auto_attach_pending_ = false;
    closed_ = false;
    // The reset ends before events are pumped, so handlers that run then meet a finished, empty
    // grid and not one half cleared.
    notifier_.EndReset();
    notifier_.PumpEvents(deps_.env);
  }
  Refresh();
  if (request_.auto_select) {
    // Has to follow Refresh, which loads the candidates searched here. The row is only remembered;
    // nothing is attached until the offer is answered.
    auto [row, found] = AutoLocateEstimate(request_.claim_number, request_.vin);
    if (found) {
      auto_row_ = row;
      auto_attach_pending_ = true;
    }
  }
  // The policy claim doubles as a mode switch: the exact text "SELECT" gives Select mode, and
  // anything else gives Attach mode.
  mode_text_ = request_.current_policy_claim == "SELECT" ? msg::kModeSelect : msg::kModeAttach;
  notifier_.ValueChanged(kModeValue);
}

std::string EstimatePicker::attach_caption() const {
  return mode_text_ == msg::kModeSelect ? msg::kSelectCaption : msg::kAttachCaption;
}

void EstimatePicker::Refresh() {
  WaitCursor wait(deps_.ui);
  // The empty grid shows while the folders are read: the one point where events run.
  notifier_.BeginReset();
  candidates_.clear();
  selected_.assign(kMaxCandidates + 1, false);
  notifier_.EndReset();
  notifier_.PumpEvents(deps_.env);
  notifier_.BeginReset();
  const auto& folders = deps_.settings->record().estimate_folder;
  // Must be replaced before the search below, which hands the folder names to it; Loaded later
  // resolves the member tables from those names.
  resolver_ = platform::CaseInsensitiveResolver();  // the folders may have changed
  // Element 0 of estimate_folder is left out; the folders searched begin at index 1.
  std::vector<QuoteFile> files =
      FindAndSortQuoteFiles({folders.begin() + 1, folders.end()}, &resolver_);
  candidates_ = LoadCandidateList(files);
  notifier_.EndReset();
}

// Reads the details on first need and keeps them, so even const methods such as Cell can cause
// disk reads. There is no range check: row must lie between 1 and the number of candidates, as row
// 0 would index before the first one.
const EstimateCandidate& EstimatePicker::Loaded(int row) const {
  EstimateCandidate& c = candidates_[row - 1];
  if (!c.details_loaded) LoadCandidateDetails(c, resolver_);
  return c;
}

const EstimateCandidate& EstimatePicker::Candidate(int row) const { return Loaded(row); }

PickerCell EstimatePicker::Cell(int row, PickerColumn column) const {
  if (!ValidRow(row)) return {};
  // Runs before the column is looked at, so the first cell asked for in a row reads its tables,
  // even for the tick or the date.
  const EstimateCandidate& c = Loaded(row);
  switch (column) {
    case PickerColumn::kCheck: {
      PickerCell cell;
      cell.kind = PickerCell::Kind::kCheck;
      cell.checked = selected_[row];
      return cell;
    }
    case PickerColumn::kDate: {
      PickerCell cell;
      cell.kind = PickerCell::Kind::kDateTime;
      cell.time = c.file_date;
      return cell;
    }
    case PickerColumn::kSystem:
      return Integer(c.system_code);
    case PickerColumn::kInsuranceCompany:
      return Text(c.insurance_company);
    case PickerColumn::kClaimNumber:
      return Text(c.claim_number);
    case PickerColumn::kAmount: {
      // An unknown total gives an empty cell, which keeps it distinct from a real total of zero. A
      // total of 123456 cents gives 1234.56.
      if (!c.total_cents) return {};
      PickerCell cell;
      cell.kind = PickerCell::Kind::kAmount;
      cell.amount = *c.total_cents / 100.0;
      return cell;
    }
    case PickerColumn::kVehicle:
      return Text(c.vehicle);
    case PickerColumn::kSupplement:
      return Integer(c.supplement ? 1 : 0);
    case PickerColumn::kInsured:
      return Text(c.insured);
    case PickerColumn::kOwner:
      return Text(c.owner);
    case PickerColumn::kClaimant:
      return Text(c.claimant);
    case PickerColumn::kUnused:
      return {};
  }
  return {};
}

bool EstimatePicker::IsSelected(int row) const { return ValidRow(row) && selected_[row]; }

void EstimatePicker::ClickCell(int row, PickerColumn column) {
  if (column != PickerColumn::kCheck || !ValidRow(row)) return;
  SingleSelectEst(row);
}

void EstimatePicker::SingleSelectEst(int row) {
  if (!ValidRow(row)) return;
  // Must be read before the selections are cleared. It makes a second click on a ticked row untick
  // it: with row 5 ticked, clicking 5 leaves nothing selected, and clicking 7 leaves only 7.
  bool was = selected_[row];
  ClearAllEstSelections();
  if (!was) {
    selected_[row] = true;
    notifier_.RowsChanged(row, row);
  }
}

void EstimatePicker::ClearAllEstSelections() {
  WaitCursor wait(deps_.ui);
  notifier_.PumpEvents(deps_.env);
  for (int row = 1; row < static_cast<int>(selected_.size()); ++row) {
    // Rows that were not ticked are passed over, so a change is announced just for those that lose
    // their tick.
    if (!selected_[row]) continue;
    selected_[row] = false;
    notifier_.RowsChanged(row, row);
  }
}

int EstimatePicker::FindSelectedRow() const {
  for (int row = 1; row <= RowCount(); ++row) {
    if (selected_[row]) return row;
  }
  return -1;
}

std::pair<int, bool> EstimatePicker::AutoLocateEstimate(const std::string& claim_number,
                                                        const std::string& vin) {
  WaitCursor wait(deps_.ui);
  notifier_.PumpEvents(deps_.env);
  // Candidates are held newest first, so the newest of several matches wins. Each row visited has
  // its details loaded, which means that a search without a match reads the tables of the whole
  // list.
  for (int row = 1; row <= RowCount(); ++row) {
    const EstimateCandidate& c = Loaded(row);
    // Both values must match exactly, including letter case.
    if (c.claim_number == claim_number && c.vin == vin) return {row, true};
  }
  return {-1, false};
}

void EstimatePicker::Attach() {
  int row = FindSelectedRow();
  if (row < 1) {
    deps_.ui->ShowMessage({msg::kMustSelect, msg::kNoEstimateSelected, platform::MsgButtons::kOk,
                           MsgIcon::kInformation});
    return;
  }
  AttachEstimate(row);
}

void EstimatePicker::AttachEstimate(int row) {
  if (!ValidRow(row)) return;
  const EstimateCandidate& c = Loaded(row);
  std::string mie_path;
  // Code 3 is system letter M; other systems go on with an empty MIE path.
  if (request_.enable_mie && c.system_code == 3) {
    // The lookup comes before AddListEntry, so a missing MIE file adds nothing and leaves the
    // picker open for another choice.
    if (!LocateMIEFile(deps_.settings->record().mie_retrieval, c.claim_number, &mie_path)) {
      deps_.ui->ShowMessage(
          {msg::kNoMieFile, msg::kCannotAttach, platform::MsgButtons::kOk, MsgIcon::kCritical});
      return;
    }
  }
  EstimateSummary r;
  r.fields() = c.fields();
  r.envelope_path = c.envelope_path;
  // Turns "12345.env" into "12345", the stem to which the file list adds its endings. The
  // subtraction cannot wrap for a path from GetQuoteDirectory, which accepts only names with that
  // four-character ending.
  r.base_name = c.envelope_path.substr(0, c.envelope_path.size() - 4);
  r.system_letter = SystemLetterOf(c.system_code);
  r.mie_path = mie_path;
  if (!deps_.lists->AddListEntry(r)) return;  // a full list: nothing added, the picker stays
  if (mode_text_ != msg::kModeSelect && request_.current_policy_claim != "$$$") {
    deps_.ui->ShowMessage(
        {msg::kAttached, msg::kNotice, platform::MsgButtons::kOk, MsgIcon::kInformation});
  }
  Close();
}

void EstimatePicker::Cancel() { Close(); }

void EstimatePicker::Close() {
  // Both flags are set before the notification, so a listener that reads the picker at that point
  // finds it closed and with no offer pending.
  closed_ = true;
  auto_attach_pending_ = false;
  notifier_.ValueChanged(kClosedValue);
  deps_.ui->CloseWindow(kEstimatePicker);
}

std::optional<AutoAttachOffer> EstimatePicker::OnAutoAttachTimer() {
  // Cleared even when no offer results. auto_row_ is kept, because AnswerAutoAttach needs it
  // afterwards.
  auto_attach_pending_ = false;
  if (!ValidRow(auto_row_)) return std::nullopt;
  const EstimateCandidate& c = Loaded(auto_row_);
  AutoAttachOffer offer;
  offer.row = auto_row_;
  offer.company = c.insurance_company;
  offer.claim_number = c.claim_number;
  offer.estimate_date = FormatEstimateDate(c.file_date);
  offer.amount = FormatAmount(c.total_cents);
  offer.vehicle = c.vehicle;
  return offer;
}

void EstimatePicker::AnswerAutoAttach(bool ok) {
  // The row is checked again because the list may have been refreshed since the offer; a refusal
  // attaches nothing and leaves the picker open.
  if (ok && ValidRow(auto_row_)) AttachEstimate(auto_row_);
}

std::string FormatEstimateDate(std::time_t when) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm tm = platform::LocalTimeOf(when);
  // Hours 0 and 12 both show as 12: 00:05 ends in "12:05 a" and 13:05 in "01:05 p".
  int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %d %04d %02d:%02d %c", kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_hour < 12 ? 'a' : 'p');
  return buf;
}

std::string FormatAmount(std::optional<int32_t> cents) {
  if (!cents) return "";
  // Widened first, because the absolute value of the smallest int32_t does not fit in 32 bits. The
  // sign is printed separately since the whole part may be zero: -5 gives "$-0.05", and 123456
  // gives "$1234.56".
  int64_t c = *cents;
  char buf[32];
  std::snprintf(buf, sizeof buf, "$%s%lld.%02lld", c < 0 ? "-" : "",
                static_cast<long long>(std::llabs(c) / 100),
                static_cast<long long>(std::llabs(c) % 100));
  return buf;
}

}  // namespace brisken::ems
