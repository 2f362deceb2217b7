/*
 * Fits a dialog with a fixed set of check boxes to the boxes the model has, then keeps the two in
 * step. OnInit fills, hides and shrinks once; afterwards clicks go to the chooser, whose
 * OnBoxChanged and OnClosed calls update the ticks and end the dialog. The host runs the dialog
 * modally and cancels a chooser left unanswered.
 */
#include "windows/ui/format_chooser_window.h"

#include "core/window_names.h"
#include "windows/ui/control_ids.h"

namespace brisken::windows::ui {
namespace {

// The check boxes need consecutive ids from IDC_chkFormat_0, because box k is found by adding k.
constexpr int kBoxCount = 5;
// With three boxes shown, the buttons and the bottom edge rise by 14 * (5 - 3) = 28 units,
// converted to pixels.
constexpr int kBoxPitch = 14;  // dialog units from one box to the next

}  // namespace

FormatChooserWindow::FormatChooserWindow(ems::FormatChooser& chooser) : chooser_(chooser) {
  chooser_.AddObserver(this);
}

FormatChooserWindow::~FormatChooserWindow() { chooser_.RemoveObserver(this); }

void FormatChooserWindow::OnInit() {
  ::SetWindowTextA(hwnd(), chooser_.caption());
  const std::vector<ems::FormatBox>& boxes = chooser_.boxes();
  // Boxes of the model beyond the fifth get no control.
  const int shown = static_cast<int>(std::min<size_t>(boxes.size(), kBoxCount));
  for (int k = 0; k < kBoxCount; ++k) {
    const int id = IDC_chkFormat_0 + k;
    Show(id, k < shown);
    if (k >= shown) continue;
    SetText(id, boxes[size_t(k)].caption);
    ::CheckDlgButton(hwnd(), id, boxes[size_t(k)].checked ? BST_CHECKED : BST_UNCHECKED);
  }
  // The buttons and the window's bottom move up by the boxes not shown.
  const LONG lift = DialogRect(0, 0, 0, kBoxPitch * (kBoxCount - shown)).bottom;
  for (int id : {IDC_cmdOK, IDC_cmdCancel}) {
    // GetWindowRect gives screen coordinates, but a child is placed in its parent's client
    // coordinates, hence the mapping in between.
    RECT r;
    ::GetWindowRect(Control(id), &r);
    ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(Control(id), nullptr, r.left, r.top - lift, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame;
  ::GetWindowRect(hwnd(), &frame);
  ::SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - lift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormatChooserWindow::OnCommand(int id, int code) {
  if (id == IDC_cmdOK) {
    chooser_.Ok();
  } else if (id == IDC_cmdCancel) {
    // Cancel, Escape and the close box.
    if (chooser_.closed()) {
      // A model that is already closed is not cancelled again; the dialog is ended directly.
      EndModal(IDCANCEL);
    } else {
      chooser_.Cancel();
    }
  } else if (id >= IDC_chkFormat_0 && id < IDC_chkFormat_0 + kBoxCount && code == BN_CLICKED) {
    chooser_.SetChecked(size_t(id - IDC_chkFormat_0),
                        ::IsDlgButtonChecked(hwnd(), id) == BST_CHECKED);
  }
}

void FormatChooserWindow::OnBoxChanged(size_t box) {
  // The model may hold more boxes than the dialog has controls.
  if (box >= size_t(kBoxCount)) return;
  ::CheckDlgButton(hwnd(), IDC_chkFormat_0 + int(box),
                   chooser_.boxes()[box].checked ? BST_CHECKED : BST_UNCHECKED);
}

void FormatChooserWindow::OnClosed() { EndModal(chooser_.selection().empty() ? IDCANCEL : IDOK); }

void WinFormatChooserHost::ShowModal(ems::FormatChooser& chooser) {
  FormatChooserWindow dialog(chooser);
  windows_.RunModal(kFormatChooser, dialog, IDD_frmFormats);
  // A dialog taken down without an answer counts as cancelled.
  if (!chooser.closed()) chooser.Cancel();
}

}  // namespace brisken::windows::ui
