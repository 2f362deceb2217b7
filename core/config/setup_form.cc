/*
 * Moves the settings between the record and an editable copy held in the form, so edits do not
 * reach the record until a save has passed its folder checks. The first activation reloads the
 * settings and fills the lists, selections and folder texts. Saving walks the folder boxes in one
 * fixed order, asks about an invalid one, and after the last box writes the trimmed values back,
 * has the settings saved and closes. That same order of boxes also decides where each box's text
 * is stored.
 */
#include "core/config/setup_form.h"

#include <algorithm>

#include "core/config/file_helpers.h"
#include "core/window_names.h"

namespace brisken::config {
namespace {

using Kind = FolderBox::Kind;

// The control names of each kind of box, and the word the invalid-path question names it by
// (nullptr for the boxes Save does not check). Indexed by FolderBox::Kind.
struct BoxNames {
  const char* text_box;
  const char* button;
  const char* checked_as;
  bool array;  // a control array: names end in "_<index>"
};
// Rows must stay in the order of the Kind enumerators, because NamesOf uses the enumerator's value
// as the row number without a range check.
constexpr BoxNames kBoxNames[] = {
    {"txtImportPath", "cmdFind", "Import", true},
    {"txtExportPath", "cmdExFind", "Export", true},
    {"txtPDFPath", "cmdPDF", "PDF", true},
    {"txtMIEDelivery", "cmdMIEDelivery", nullptr, false},
    {"txtMIERetrieval", "cmdMIERetrieval", nullptr, false},
    {"txtWorkfiles", "cmdWorkfiles", nullptr, false},
};

const BoxNames& NamesOf(FolderBox box) { return kBoxNames[static_cast<size_t>(box.kind)]; }

std::string Indexed(const char* name, FolderBox box) {
  return NamesOf(box).array ? name + ("_" + std::to_string(box.index)) : name;
}

// Where the box sits in the form's list of folders, which is AllFolderBoxes() order.
size_t SlotOf(FolderBox box) {
  // A box that is not in the list, such as {kPdf, 2}, gets the list's size, 15, and folders_.at()
  // then throws.
  const auto& boxes = AllFolderBoxes();
  return static_cast<size_t>(std::find(boxes.begin(), boxes.end(), box) - boxes.begin());
}

int PositionOf(const std::vector<std::string>& items, const std::string& text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

const std::vector<FolderBox>& AllFolderBoxes() {
  // Five import, five export, two PDF and three single boxes make 15 entries, the size of
  // folders_, so a new box needs a larger array too. Import boxes take slots 0 to 4 and export
  // boxes 5 to 9; export box 2 is slot 7.
  static const std::vector<FolderBox> boxes = [] {
    std::vector<FolderBox> b;
    for (Kind kind : {Kind::kImport, Kind::kExport})
      for (int i = 0; i < kLocationCount; ++i) b.push_back({kind, i});
    b.push_back({Kind::kPdf, 0});
    b.push_back({Kind::kPdf, 1});
    b.push_back({Kind::kMieDelivery});
    b.push_back({Kind::kMieRetrieval});
    b.push_back({Kind::kWorkfiles});
    return b;
  }();
  return boxes;
}

const std::vector<std::string>& LocationFormatItems(int location) {
  static const std::vector<std::string> common = {"EMS: Audatex", "EMS: CCC", "EMS: Mitchell",
                                                  kNotDefined};
  static const std::vector<std::string> last = [] {
    std::vector<std::string> items = common;
    items.push_back(kCustomFormat);
    return items;
  }();
  return location == kLocationCount ? last : common;
}

// An item of -1 (no selection) falls through to the default driver, so the record gets one of the
// three named values.
int16_t PdfDriverOfItem(int item) {
  return item == 1 ? kPdfDriverWin2Pdf : item == 2 ? kPdfDriverNone : kPdfDriverDefault;
}

bool FolderAccepted(const std::string& trimmed_path) {
  return trimmed_path.empty() || FolderExists(trimmed_path);
}

std::string ControlName(FolderBox box) { return Indexed(NamesOf(box).text_box, box); }

std::string BrowseButtonName(FolderBox box) { return Indexed(NamesOf(box).button, box); }

bool ConfirmInvalidPath(platform::UiPort* ui, const std::string& kind, const std::string& path) {
  const std::string text = "The following " + kind + " path you specified is not valid:\r\n\r\n" +
                           "  Path: " + path + "\r\n\r\nContinue saving anyway?";
  return ui->ShowMessage({text, kInvalidPathTitle, platform::MsgButtons::kYesNo,
                          platform::MsgIcon::kNone}) != platform::MsgAnswer::kNo;
}

SetupForm::SetupForm(SetupFormDeps deps, SetupFormRequest request)
    : deps_(deps), request_(std::move(request)) {
  for (FolderBox box : AllFolderBoxes())
    if (NamesOf(box).checked_as != nullptr) Slot(box) = kLoadingText;
}

void SetupForm::Activate() {
  if (activated_) return;
  // Set before events are pumped, so that an activation arriving during PumpEvents returns at once
  // instead of loading a second time.
  activated_ = true;
  deps_.ui->SetWaitCursor(true);
  notifier_.PumpEvents(deps_.env);  // let the window paint its placeholders first
  LoadFormFromSettings();
  deps_.ui->SetWaitCursor(false);
}

void SetupForm::LoadFormFromSettings() {
  notifier_.BeginReset();
  deps_.settings->LoadSettings();
  const SettingsRecord& r = deps_.settings->record();
  for (int list = 0; list < kLocationCount; ++list)
    format_items_[static_cast<size_t>(list)] = LocationFormatItems(list + 1);
  for (int i = 1; i <= kLocationCount; ++i) {
    const auto list = static_cast<size_t>(i - 1);
    int position = PositionOf(format_items_[list], r.delivery_format[static_cast<size_t>(i)]);
    // A stored text that the list lacks is shown as kNotDefined, which both versions of the list
    // contain, so position cannot stay -1.
    if (position < 0) position = PositionOf(format_items_[list], kNotDefined);
    format_selection_[list] = position;
    Slot({Kind::kImport, i - 1}) = r.delivery_folder[static_cast<size_t>(i)];
    Slot({Kind::kExport, i - 1}) = r.estimate_folder[static_cast<size_t>(i)];
  }
  // Location 5 keeps its format in slot 6; a text the list lacks leaves slot 5's choice.
  const int sixth = PositionOf(format_items_[kLocationCount - 1], r.delivery_format[6]);
  if (sixth >= 0) format_selection_[kLocationCount - 1] = sixth;

  // Numbers other than the two named drivers show as item 0: a stored 7 appears as "Default
  // Driver" and is saved back as 0.
  pdf_selection_ = r.pdf_driver == kPdfDriverWin2Pdf ? 1 : r.pdf_driver == kPdfDriverNone ? 2 : 0;
  Slot({Kind::kMieDelivery}) = r.mie_delivery;
  Slot({Kind::kMieRetrieval}) = r.mie_retrieval;
  Slot({Kind::kWorkfiles}) = r.workfile_path;
  // A check state the box cannot show leaves it as it is.
  if (r.monitor_pdf_path == 0 || r.monitor_pdf_path == 1) monitor_ = r.monitor_pdf_path == 1;
  Slot({Kind::kPdf, 0}) = r.pdf_source_path[1];
  Slot({Kind::kPdf, 1}) = r.pdf_source_path[2];
  mie_visible_ = request_.enable_mie;
  workfile_visible_ = request_.enable_workfile;
  loaded_ = true;
  notifier_.EndReset();
}

const std::vector<std::string>& SetupForm::format_items(int list) const {
  return format_items_.at(static_cast<size_t>(list));
}

int SetupForm::format_selection(int list) const {
  return format_selection_.at(static_cast<size_t>(list));
}

void SetupForm::SelectFormat(int list, int item) {
  if (list < 0 || list >= kLocationCount) return;
  const auto l = static_cast<size_t>(list);
  // -1 is allowed and clears the choice. Before the form is loaded the lists are empty, so nothing
  // but -1 passes.
  if (item < -1 || item >= static_cast<int>(format_items_[l].size())) return;
  format_selection_[l] = item;
}

const std::vector<std::string>& SetupForm::PdfDriverItems() {
  static const std::vector<std::string> items = {"Default Driver", "Win2PDF", "None"};
  return items;
}

void SetupForm::SelectPdfDriver(int item) {
  if (item >= -1 && item < static_cast<int>(PdfDriverItems().size())) pdf_selection_ = item;
}

void SetupForm::SetMonitor(bool on) { monitor_ = on; }

const std::string& SetupForm::folder(FolderBox box) const { return Slot(box); }

void SetupForm::SetFolder(FolderBox box, std::string text) {
  Slot(box) = std::move(text);
  notifier_.ValueChanged(ControlName(box));
}

std::string SetupForm::BrowseStart(FolderBox box) const { return Trim(Slot(box)); }

bool SetupForm::Save() {
  // Before loading, the boxes hold placeholders that would otherwise be checked and stored as
  // paths; after closing, a second click must not store again.
  if (!loaded_ || closed_) return false;
  for (FolderBox box : AllFolderBoxes()) {
    const char* kind = NamesOf(box).checked_as;
    if (kind == nullptr) continue;
    const std::string path = Trim(Slot(box));
    if (FolderAccepted(path)) continue;
    // A No leaves the record untouched, because storing starts only after the last box has passed.
    // Accepted boxes are not remembered, so the next Save asks about them again.
    if (!ConfirmInvalidPath(deps_.ui, kind, path)) {
      focus_ = box;
      notifier_.ValueChanged(kFocusValue);
      return false;
    }
  }
  StoreFormToSettings();
  Close();
  return true;
}

// Closing saves nothing, so it is allowed before the form is filled (the window's close button);
// the view keeps Cancel itself disabled until then.
void SetupForm::Cancel() {
  if (!closed_) Close();
}

void SetupForm::StoreFormToSettings() {
  SettingsRecord& r = deps_.settings->record();
  auto format_text = [this](int list) {
    const int item = format_selection(list);
    // No selection is stored as an empty text, not as kNotDefined.
    return item < 0 ? std::string() : Trim(format_items(list)[static_cast<size_t>(item)]);
  };
  r.image_acq_method = 0;
  for (int i = 1; i <= kLocationCount; ++i) {
    r.delivery_format[static_cast<size_t>(i)] = format_text(i - 1);
    r.delivery_folder[static_cast<size_t>(i)] = Trim(Slot({Kind::kImport, i - 1}));
    r.estimate_folder[static_cast<size_t>(i)] = Trim(Slot({Kind::kExport, i - 1}));
  }
  // Location 5's format lives in slot 6; slot 5 is not used and says so.
  r.delivery_format[6] = format_text(kLocationCount - 1);
  // The loop above has just put location 5's choice into slot 5 as well, so this line must come
  // after it.
  r.delivery_format[5] = kNotDefined;
  r.pdf_driver = PdfDriverOfItem(pdf_selection_);
  r.mie_delivery = Trim(Slot({Kind::kMieDelivery}));
  r.mie_retrieval = Trim(Slot({Kind::kMieRetrieval}));
  r.workfile_path = Trim(Slot({Kind::kWorkfiles}));
  r.monitor_pdf_path = monitor_ ? 1 : 0;
  r.pdf_source_path[1] = Trim(Slot({Kind::kPdf, 0}));
  r.pdf_source_path[2] = Trim(Slot({Kind::kPdf, 1}));
  deps_.settings->SaveSettings();
}

void SetupForm::Close() {
  // Marked closed before observers and the window are told, so that a Cancel coming back from
  // either does nothing.
  closed_ = true;
  notifier_.ValueChanged(kClosedValue);
  deps_.ui->CloseWindow(kLocalSetup);
}

std::string& SetupForm::Slot(FolderBox box) { return folders_.at(SlotOf(box)); }
const std::string& SetupForm::Slot(FolderBox box) const { return folders_.at(SlotOf(box)); }

}  // namespace brisken::config
