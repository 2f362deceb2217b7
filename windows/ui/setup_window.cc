/*
 * Shows a setup form in a dialog and passes the user's edits back to it. The form holds the
 * values: OnCommand sends it each choice, typed folder and button press, while EndReset fills all
 * controls from it and ValueChanged refreshes single folder boxes. Setting an edit box's text
 * raises the same notification as typing, so filling_ marks the window's own writes and OnCommand
 * ignores them. Boxes and browse buttons are matched to folders by position in AllFolderBoxes, so
 * their ids must run in that order without gaps.
 */
#include "windows/ui/setup_window.h"

#include <memory>

#include "windows/ui/control_ids.h"
#include "windows/ui/folder_picker_window.h"

namespace brisken::windows::ui {
namespace {

// Posted by the window to itself, so that the form's activation runs after the WM_ACTIVATE
// handling has returned.
constexpr UINT kActivateForm = WM_APP + 1;
constexpr int kRowPitch = 14;           // dialog units from one row to the next
constexpr int kFirstOptionalRow = 256;  // where the MIE rows start, in dialog units
constexpr int kGapAfterRows = 4;

// The box and "..." ids of the folder boxes, in the form's order.
int BoxId(size_t slot) { return IDC_txtFolder_0 + int(slot); }
int BrowseId(size_t slot) { return IDC_cmdBrowse_0 + int(slot); }

// CB_SETCURSEL sends no CBN_SELCHANGE, so filling a combo does not come back as a user's choice. A
// selection of -1 leaves it with nothing selected.
void FillCombo(HWND combo, const std::vector<std::string>& items, int selection) {
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items)
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(selection), 0);
}

}  // namespace

SetupWindow::SetupWindow(config::SetupFormDeps deps, config::SetupFormRequest request)
    : form_(deps, std::move(request)) {
  form_.notifier().AddObserver(this);
}

// The body runs before form_ is destroyed, so the notifier still exists when the observer is taken
// off it.
SetupWindow::~SetupWindow() { form_.notifier().RemoveObserver(this); }

void SetupWindow::OnInit() {
  ::SetWindowTextA(hwnd(), config::kSetupCaption);
  SetText(IDC_lblVersion, form_.version());
  EndReset();
}

void SetupWindow::EndReset() {
  // Covers the SetText calls below, whose EN_CHANGE arrives while SetText is still running;
  // without it each box would be written back into the form.
  filling_ = true;
  for (int i = 0; i < config::kLocationCount; ++i)
    FillCombo(Control(IDC_cboFormat_0 + i), form_.format_items(i), form_.format_selection(i));
  FillCombo(Control(IDC_cboPDF), config::SetupForm::PdfDriverItems(), form_.pdf_selection());
  const std::vector<config::FolderBox>& boxes = config::AllFolderBoxes();
  for (size_t slot = 0; slot < boxes.size(); ++slot)
    SetText(BoxId(slot), form_.folder(boxes[slot]));
  ::CheckDlgButton(hwnd(), IDC_chkMonitor, form_.monitor() ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(Control(IDC_cmdSave), form_.loaded());
  ::EnableWindow(Control(IDC_cmdCancel), form_.loaded());
  ShowOptionalRows();
  filling_ = false;
}

// Walks the rows from top to bottom with y as the next free position. With only the workfile row
// visible it lands at 256, y becomes 270 and the bottom row goes to 274; with all three visible
// they land at 256, 270 and 284, and the bottom row at 302.
void SetupWindow::ShowOptionalRows() {
  const struct {
    int label, box, button;
    bool visible;
  } rows[] = {
      {IDC_lblMIE1, IDC_txtMIEDelivery, IDC_cmdMIEDelivery, form_.mie_rows_visible()},
      {IDC_lblMIE2, IDC_txtMIERetrieval, IDC_cmdMIERetrieval, form_.mie_rows_visible()},
      {IDC_lblWorkfiles, IDC_txtWorkfiles, IDC_cmdWorkfiles, form_.workfile_row_visible()},
  };
  // Shown rows close up under the PDF rows, and the bottom row follows the last of them.
  int y = kFirstOptionalRow;
  for (const auto& row : rows) {
    for (int id : {row.label, row.box, row.button}) {
      Show(id, row.visible);
      // A hidden row keeps its old place and takes no height, so the next visible row moves into
      // the gap.
      if (!row.visible) continue;
      const RECT r = ControlRect(id);
      // Labels sit 2 dialog units lower than the box and button of their row. DialogRect turns the
      // height into pixels for SetWindowPos.
      const LONG top = DialogRect(0, 0, 0, y + (id == row.label ? 2 : 0)).bottom;
      ::SetWindowPos(Control(id), nullptr, r.left, top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (row.visible) y += kRowPitch;
  }
  // The distance is measured from where Save stands now, so a repeated call with the same rows
  // visible gives zero and moves nothing.
  CloseUp({IDC_lblVersion, IDC_cmdSave, IDC_cmdCancel},
          ControlRect(IDC_cmdSave).top - DialogRect(0, 0, 0, y + kGapAfterRows).bottom);
}

void SetupWindow::OnCommand(int id, int code) {
  const std::vector<config::FolderBox>& boxes = config::AllFolderBoxes();
  if (id >= IDC_cboFormat_0 && id < IDC_cboFormat_0 + config::kLocationCount) {
    if (code == CBN_SELCHANGE)
      form_.SelectFormat(id - IDC_cboFormat_0,
                         int(::SendMessageA(Control(id), CB_GETCURSEL, 0, 0)));
  } else if (id == IDC_cboPDF) {
    if (code == CBN_SELCHANGE)
      form_.SelectPdfDriver(int(::SendMessageA(Control(id), CB_GETCURSEL, 0, 0)));
  } else if (id == IDC_chkMonitor) {
    if (code == BN_CLICKED) form_.SetMonitor(::IsDlgButtonChecked(hwnd(), id) == BST_CHECKED);
  } else if (id >= BoxId(0) && id < BoxId(boxes.size())) {
    if (code == EN_CHANGE && !filling_) form_.SetFolder(boxes[size_t(id - BoxId(0))], Text(id));
  } else if (id >= BrowseId(0) && id < BrowseId(boxes.size())) {
    Browse(boxes[size_t(id - BrowseId(0))]);
  } else if (id == IDC_cmdSave) {
    // Enter too: Save is the default button. A disabled Save does nothing.
    if (::IsWindowEnabled(Control(IDC_cmdSave))) form_.Save();
  } else if (id == IDC_cmdCancel) {
    // Escape and the close box too.
    form_.Cancel();
  }
}

void SetupWindow::Browse(config::FolderBox box) {
  const std::string chosen = RunFolderPicker(hwnd(), form_.BrowseStart(box));
  // The page may have closed the dialog meanwhile.
  if (!closing() && hwnd() != nullptr) form_.SetFolder(box, chosen);
}

bool SetupWindow::OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) {
  (void)l;
  if (message == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) {
    // The form fills itself at its first activation, once the window has shown itself.
    ::PostMessageA(hwnd(), kActivateForm, 0, 0);
    // False leaves WM_ACTIVATE to the default handling as well.
    return false;
  }
  if (message == kActivateForm) {
    form_.Activate();
    *result = 0;
    return true;
  }
  return false;
}

void SetupWindow::ValueChanged(std::string_view name) {
  if (name == config::SetupForm::kFocusValue) {
    const auto& boxes = config::AllFolderBoxes();
    // The form may have no box to focus, and the optional must not be read then.
    if (!form_.focus()) return;
    for (size_t slot = 0; slot < boxes.size(); ++slot)
      if (boxes[slot] == *form_.focus()) ::SetFocus(Control(BoxId(slot)));
    return;
  }
  if (name == config::SetupForm::kClosedValue) return;  // the port takes the window down
  const auto& boxes = config::AllFolderBoxes();
  for (size_t slot = 0; slot < boxes.size(); ++slot) {
    if (name != config::ControlName(boxes[slot])) continue;
    // Typing reaches the form through SetFolder, and a notification for that edit finds the text
    // already equal. Writing it again would throw the caret back to the start of the box.
    if (Text(BoxId(slot)) == form_.folder(boxes[slot])) continue;
    filling_ = true;
    SetText(BoxId(slot), form_.folder(boxes[slot]));
    filling_ = false;
  }
}

}  // namespace brisken::windows::ui
