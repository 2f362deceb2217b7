// The setup dialog "Setup": the five delivery locations (format and folder), the five EMS estimate
// folders, the print driver and the two watched PDF folders, and, when the page enabled them, the
// MIE folders and the workfile folder. The view shows what this model holds, forwards edits and
// clicks, and runs the folder picker for Browse. Until the first activation has filled the form,
// the folder boxes read "LOADING ...", Save and Cancel are disabled and Save does nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "core/model_observer.h"
#include "platform/env.h"
#include "platform/ui_port.h"

namespace brisken::config {

inline constexpr char kSetupCaption[] = "Setup";
inline constexpr char kLoadingText[] = "LOADING ...";
inline constexpr char kCustomFormat[] = "Custom #1";
inline constexpr char kInvalidPathTitle[] = "Invalid Path Detected";
inline constexpr int kLocationCount = 5;

// One folder text box of the dialog.
struct FolderBox {
  enum class Kind { kImport, kExport, kPdf, kMieDelivery, kMieRetrieval, kWorkfiles };
  Kind kind;
  int index = 0;  // within its control array
  bool operator==(const FolderBox&) const = default;
};

// Every folder box, in the order Save looks at them.
const std::vector<FolderBox>& AllFolderBoxes();
// "txtImportPath_0", "txtMIEDelivery" ...: the box's control name.
std::string ControlName(FolderBox box);
// "cmdFind_0", "cmdMIEDelivery" ...: the name of the box's "..." button.
std::string BrowseButtonName(FolderBox box);

// What the form works with; all must outlive it.
struct SetupFormDeps {
  platform::Env* env;
  platform::UiPort* ui;
  Settings* settings;
};

// What the process had set when the dialog opened.
struct SetupFormRequest {
  bool enable_mie = false;       // show the two MIE rows
  bool enable_workfile = false;  // show the workfile row
  std::string version;           // lblVersion
};

// The delivery formats the dialog offers for delivery location (1..5).
const std::vector<std::string>& LocationFormatItems(int location);
// The "PDFDriver" value the dialog stores for item (an index into SetupForm::PdfDriverItems()).
int16_t PdfDriverOfItem(int item);
// What Save takes in a checked folder box without asking: nothing, or a folder that exists.
bool FolderAccepted(const std::string& trimmed_path);

// "The following <kind> path you specified is not valid: ..." with Yes and No; false on No.
bool ConfirmInvalidPath(platform::UiPort* ui, const std::string& kind, const std::string& path);

class SetupForm {
 public:
  // The dialog as it loads: placeholders in the boxes, empty format lists.
  SetupForm(SetupFormDeps deps, SetupFormRequest request);

  ModelNotifier& notifier() { return notifier_; }

  // Every activation of the window; only the first one fills the form, under the wait cursor.
  void Activate();
  // Reloads the settings and shows them; Save and Cancel work from then on.
  void LoadFormFromSettings();

  // Save and Cancel are enabled.
  bool loaded() const { return loaded_; }
  const std::string& version() const { return request_.version; }
  bool mie_rows_visible() const { return mie_visible_; }
  bool workfile_row_visible() const { return workfile_visible_; }

  // cboFormat (list), list 0..4: its items and the selected position (-1: none).
  const std::vector<std::string>& format_items(int list) const;
  int format_selection(int list) const;
  void SelectFormat(int list, int item);

  // cboPDF: "Default Driver", "Win2PDF", "None".
  static const std::vector<std::string>& PdfDriverItems();
  int pdf_selection() const { return pdf_selection_; }
  void SelectPdfDriver(int item);

  bool monitor() const { return monitor_; }
  void SetMonitor(bool on);

  const std::string& folder(FolderBox box) const;
  // What the user typed, or the folder the picker left.
  void SetFolder(FolderBox box, std::string text);
  // The "..." button runs the folder picker on this, the box's text trimmed, and gives the box
  // the folder the picker leaves (the start itself when the user cancels) through SetFolder.
  std::string BrowseStart(FolderBox box) const;

  // Checks the import, export and PDF folders (a missing one is only a warning the user may
  // accept), stores the form and closes. False when the user stopped it at a folder: the dialog
  // stays open and focus() names the box.
  bool Save();
  void Cancel();
  bool closed() const { return closed_; }
  // The box the view should focus after Save stopped at it.
  std::optional<FolderBox> focus() const { return focus_; }

  // Names of the values outside the boxes, as ValueChanged gives them; a box's own change is
  // given by its ControlName.
  static constexpr char kFocusValue[] = "focus";
  static constexpr char kClosedValue[] = "closed";

 private:
  std::string& Slot(FolderBox box);
  const std::string& Slot(FolderBox box) const;
  void StoreFormToSettings();
  void Close();

  SetupFormDeps deps_;
  SetupFormRequest request_;
  ModelNotifier notifier_;
  bool activated_ = false;
  bool loaded_ = false;
  bool closed_ = false;
  bool mie_visible_ = false;
  bool workfile_visible_ = false;
  std::array<std::vector<std::string>, kLocationCount> format_items_;
  std::array<int, kLocationCount> format_selection_{-1, -1, -1, -1, -1};
  int pdf_selection_ = -1;
  bool monitor_ = false;
  std::array<std::string, 15> folders_;  // one per AllFolderBoxes() entry, in that order
  std::optional<FolderBox> focus_;
};

}  // namespace brisken::config
