// The setup dialog "Setup" (frmLocalSetup): a modeless view over the setup form. It fills itself
// at its first activation, checks and saves through the form, and browses with the folder picker.
#pragma once

#include "core/config/setup_form.h"
#include "windows/ui/dialog_window.h"

namespace brisken::windows::ui {

class SetupWindow : public DialogWindow, private ModelObserver {
 public:
  SetupWindow(config::SetupFormDeps deps, config::SetupFormRequest request);
  ~SetupWindow() override;

  config::SetupForm& form() { return form_; }

 private:
  void OnInit() override;
  void OnCommand(int id, int code) override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) override;
  void EndReset() override;
  void ValueChanged(std::string_view name) override;

  void Browse(config::FolderBox box);
  // Shows the MIE and workfile rows the form wants and moves the bottom row under them.
  void ShowOptionalRows();

  config::SetupForm form_;
  bool filling_ = false;  // the boxes are being filled from the form, not edited
};

}  // namespace brisken::windows::ui
