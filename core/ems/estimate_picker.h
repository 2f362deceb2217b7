// The estimate picker's model: everything the window "EMS Estimates" does except drawing. The view
// follows notifier(), shows RowCount() rows, asks Cell() for each value it paints, forwards a click
// on a check box to ClickCell(), and its buttons to Attach(), Refresh() and Cancel(). A modal
// confirmation is asked through OnAutoAttachTimer()/AnswerAutoAttach(); message boxes go through
// the UI port. Rows and columns are numbered from 1.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "core/ems/estimate_candidates.h"
#include "core/item_lists.h"
#include "core/model_observer.h"
#include "platform/env.h"
#include "platform/ui_port.h"

namespace brisken::ems {

// The grid's columns as the window numbers them. kUnused (8) carries no value and is not shown.
enum class PickerColumn {
  kCheck = 1,
  kDate,
  kSystem,
  kInsuranceCompany,
  kClaimNumber,
  kAmount,
  kVehicle,
  kUnused,
  kSupplement,
  kInsured,
  kOwner,
  kClaimant,
};

// One grid cell as the view formats it.
struct PickerCell {
  enum class Kind { kEmpty, kCheck, kInteger, kAmount, kText, kDateTime };
  Kind kind = Kind::kEmpty;
  bool checked = false;  // kCheck
  int64_t integer = 0;   // kInteger
  double amount = 0;     // kAmount, in currency units
  std::string text;      // kText
  std::time_t time = 0;  // kDateTime
};

// What the confirmation "Attach This Estimate?" shows.
struct AutoAttachOffer {
  int row = -1;
  std::string company;        // "For Company:"
  std::string claim_number;   // "Claim #:"
  std::string estimate_date;  // "Estimate Date:", e.g. "Mar 5 2004 09:41 a"
  std::string amount;         // "Amount:", e.g. "$1234.56"; "" when the total is unknown
  std::string vehicle;        // "Vehicle:"
};

// What the picker works with; all must outlive it.
struct EstimatePickerDeps {
  platform::Env* env;
  platform::UiPort* ui;
  config::Settings* settings;
  ItemLists* lists;
};

// What the command that opened the picker asked for, read once when it opens.
struct EstimatePickRequest {
  bool auto_select = false;
  std::string claim_number;  // with auto_select: the estimate to offer
  std::string vin;
  std::string current_policy_claim;  // "SELECT": select mode; "$$$": attach without a notice
  bool enable_mie = false;           // a Mitchell estimate needs its MIE file
};

class EstimatePicker {
 public:
  explicit EstimatePicker(EstimatePickerDeps deps);

  ModelNotifier& notifier() { return notifier_; }

  // Reloads the settings, lists the candidates and, for an automatic selection, looks for the
  // page's estimate (then auto_attach_pending() is true until the timer has fired).
  void Open(const EstimatePickRequest& request);
  // Rebuilds the candidate list; every selection is cleared.
  void Refresh();

  int RowCount() const { return static_cast<int>(candidates_.size()); }
  // Loads the row's details the first time they are needed.
  PickerCell Cell(int row, PickerColumn column) const;
  const EstimateCandidate& Candidate(int row) const;
  // The rows as they stand, details loaded or not.
  const std::vector<EstimateCandidate>& candidates() const { return candidates_; }
  // Only a click in the check column changes anything: it toggles that row alone.
  void ClickCell(int row, PickerColumn column);

  // The "Attach"/"Select" button.
  void Attach();
  void Cancel();

  // The one-shot timer 500 ms after opening with a match: the values to confirm, or nothing.
  std::optional<AutoAttachOffer> OnAutoAttachTimer();
  // The confirmation's answer: "OK" attaches the offered row; otherwise the picker stays open.
  void AnswerAutoAttach(bool ok);

  // Operations the buttons and the timer use, public for the view and for tests.
  std::pair<int, bool> AutoLocateEstimate(const std::string& claim_number, const std::string& vin);
  void SingleSelectEst(int row);
  void ClearAllEstSelections();
  int FindSelectedRow() const;
  void AttachEstimate(int row);
  bool IsSelected(int row) const;

  const std::string& mode_text() const { return mode_text_; }
  std::string attach_caption() const;
  bool auto_attach_pending() const { return auto_attach_pending_; }
  bool closed() const { return closed_; }

  // Names of the values outside the rows, as ValueChanged gives them.
  static constexpr char kModeValue[] = "mode";
  static constexpr char kClosedValue[] = "closed";

 private:
  bool ValidRow(int row) const { return row >= 1 && row <= RowCount(); }
  const EstimateCandidate& Loaded(int row) const;
  void Close();

  EstimatePickerDeps deps_;
  EstimatePickRequest request_;
  ModelNotifier notifier_;
  // Details are read when a row is first shown; reading them changes nothing a view sees.
  mutable std::vector<EstimateCandidate> candidates_;
  mutable platform::CaseInsensitiveResolver resolver_;
  std::vector<bool> selected_;  // index = row
  std::string mode_text_;
  int auto_row_ = -1;
  bool auto_attach_pending_ = false;
  bool closed_ = false;
};

// "mmm d yyyy hh:mm a/p" in local time, for example "Mar 5 2004 09:41 a".
std::string FormatEstimateDate(std::time_t when);
// "$" and the amount with two decimals; "" when unknown.
std::string FormatAmount(std::optional<int32_t> cents);

}  // namespace brisken::ems
