// The folder picker "Select Path" (frmSelDir) over its model: a modal dialog owned by the window
// that asks. A click (or an arrow key) on a folder chooses it, "+" or a double click opens it,
// "-" climbs.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <string>

#include "core/config/folder_picker.h"
#include "windows/ui/dialog_window.h"

namespace brisken::windows::ui {

class FolderPickerWindow : public DialogWindow, private ModelObserver {
 public:
  explicit FolderPickerWindow(config::FolderPicker& model);
  ~FolderPickerWindow() override;

 private:
  void OnInit() override;
  void OnCommand(int id, int code) override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) override;
  void EndReset() override;
  void ValueChanged(std::string_view name) override;
  // The model's position of the list's selected line.
  int SelectedPosition() const;

  config::FolderPicker& model_;
};

// Shows the picker on start_folder (the program's own folder when that does not exist) and returns
// the chosen folder, or start_folder unchanged when the user cancels.
std::string RunFolderPicker(HWND owner, const std::string& start_folder);

}  // namespace brisken::windows::ui
