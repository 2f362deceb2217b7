/*
 * Puts the model's folder list into a modal dialog and turns clicks and keys into calls on the
 * model. The window keeps no folder state of its own: OnInit fills the drive box and calls
 * EndReset, and later notifications rebuild the list or refresh the path label. The dialog ends
 * when the model reports kClosedValue, not directly from a button. The window observes the model
 * from constructor to destructor, so the model must outlive it.
 */
#include "windows/ui/folder_picker_window.h"

#include <cstdlib>

#include "platform/volumes.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/message_boxes.h"
#include "windows/ui/win_ui_port.h"

namespace brisken::windows::ui {
namespace {

constexpr UINT kClickSelected = WM_APP + 1;

// Cuts the running program's path at its last separator of either kind: "C:\App\x.exe" gives
// "C:\App". A path without a separator is returned whole.
std::string ProgramFolder() {
  char path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, n);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? folder : folder.substr(0, slash);
}

// Falls back to the root of C: when USERPROFILE is not set, since a std::string must not be built
// from a null pointer.
std::string HomeFolder() {
  const char* profile = std::getenv("USERPROFILE");
  return profile ? profile : "C:\\";
}

}  // namespace

FolderPickerWindow::FolderPickerWindow(config::FolderPicker& model) : model_(model) {
  model_.notifier().AddObserver(this);
}

FolderPickerWindow::~FolderPickerWindow() { model_.notifier().RemoveObserver(this); }

void FolderPickerWindow::OnInit() {
  ::SetWindowTextA(hwnd(), config::kFolderPickerCaption);
  for (const std::string& root : model_.drives())
    ::SendDlgItemMessageA(hwnd(), IDC_Drive1, CB_ADDSTRING, 0, LPARAM(root.c_str()));
  EndReset();
  ::SetFocus(Control(IDC_Dir1));
}

// An ancestor k levels up is indented k steps less than the current folder, a subfolder one more.
void FolderPickerWindow::EndReset() {
  // Redrawing is off while the list is refilled, to avoid flicker; the list has to be invalidated
  // once it is on again.
  HWND list = Control(IDC_Dir1);
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  int current = -1;
  for (const config::FolderListEntry& entry : model_.entries()) {
    const std::string line =
        std::string(size_t(entry.depth) * 3, ' ') + (entry.open ? "[-] " : "[+] ") + entry.name;
    // The position is stored at the index LB_ADDSTRING returns, so a line leads back to its entry
    // without its text being parsed.
    const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, LPARAM(line.c_str()));
    ::SendMessageA(list, LB_SETITEMDATA, WPARAM(at), LPARAM(entry.position));
    // The entry at position -1 is the one selected after a rebuild. Without such an entry current
    // stays -1, which clears the selection.
    if (entry.position == -1) current = int(at);
  }
  ::SendMessageA(list, LB_SETCURSEL, WPARAM(current), 0);
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  SetText(IDC_lblSelPath, model_.path_label());
  ::SendDlgItemMessageA(hwnd(), IDC_Drive1, CB_SETCURSEL, WPARAM(model_.drive()), 0);
}

void FolderPickerWindow::ValueChanged(std::string_view name) {
  if (name == config::FolderPicker::kPathValue) {
    SetText(IDC_lblSelPath, model_.path_label());
  } else if (name == config::FolderPicker::kClosedValue) {
    EndModal(model_.result().empty() ? IDCANCEL : IDOK);
  }
}

int FolderPickerWindow::SelectedPosition() const {
  HWND list = Control(IDC_Dir1);
  const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  // The cast back to int restores negative positions from the item data.
  return at == LB_ERR ? 0 : int(::SendMessageA(list, LB_GETITEMDATA, WPARAM(at), 0));
}

void FolderPickerWindow::OnCommand(int id, int code) {
  switch (id) {
    case IDC_cmdOK:
      model_.Ok();
      break;
    case IDC_cmdCancel:
      model_.Cancel();
      break;
    case IDC_Drive1:
      if (code != CBN_SELCHANGE) break;
      // The combo box already shows the new drive by now, so a refused change has to put the
      // model's drive back.
      if (!model_.ChangeDrive(int(::SendDlgItemMessageA(hwnd(), IDC_Drive1, CB_GETCURSEL, 0, 0))))
        ::SendDlgItemMessageA(hwnd(), IDC_Drive1, CB_SETCURSEL, WPARAM(model_.drive()), 0);
      break;
    case IDC_Dir1:
      // Climbing rebuilds the list: a change of line is answered once the list is done with it.
      if (code == LBN_SELCHANGE) ::PostMessageA(hwnd(), kClickSelected, 0, 0);
      // Lines with a negative position are not opened by a double click.
      if (code == LBN_DBLCLK && SelectedPosition() >= 0) model_.OpenSelected();
      break;
  }
}

bool FolderPickerWindow::OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) {
  (void)l;
  if (message == kClickSelected) {
    model_.Click(SelectedPosition());
    *result = 0;
    return true;
  }
  if (message == WM_VKEYTOITEM) {
    const UINT key = LOWORD(w);
    *result = -1;  // the list box handles the key itself
    // -2 tells the list box that the key is dealt with, so it does not search for a line starting
    // with that character.
    if (key == VK_ADD || key == VK_OEM_PLUS) {
      model_.OpenSelected();
      *result = -2;
    } else if (key == VK_SUBTRACT || key == VK_OEM_MINUS) {
      model_.Up();
      *result = -2;
    }
    return true;
  }
  return false;
}

std::string RunFolderPicker(HWND owner, const std::string& start_folder) {
  WinUiPort boxes;  // the picker's own message boxes, over whichever window is active
  // Declared before the dialog, and so destroyed after it: the dialog's destructor still needs the
  // model's notifier.
  config::FolderPicker model(&boxes, start_folder, ProgramFolder(),
                             platform::VolumeRoots(HomeFolder()));
  FolderPickerWindow dialog(model);
  dialog.RunModal(IDD_frmSelDir, owner);
  return model.closed() ? model.result() : start_folder;
}

}  // namespace brisken::windows::ui
