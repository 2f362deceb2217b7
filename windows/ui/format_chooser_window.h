// The format chooser "frmFormats" over its model: one check box per usable delivery location, OK
// and Cancel, shown modally over the transfer window while an assignment is delivered.
#pragma once

#include "core/ems/format_chooser.h"
#include "windows/ui/dialog_window.h"
#include "windows/ui/win_ui_port.h"

namespace brisken::windows::ui {

class FormatChooserWindow : public DialogWindow, private ems::FormatChooserObserver {
 public:
  explicit FormatChooserWindow(ems::FormatChooser& chooser);
  ~FormatChooserWindow() override;

 private:
  void OnInit() override;
  void OnCommand(int id, int code) override;
  void OnBoxChanged(size_t box) override;
  void OnClosed() override;

  ems::FormatChooser& chooser_;
};

// How a delivery shows the chooser: modally, over the transfer window when it is open.
class WinFormatChooserHost : public ems::FormatChooserHost {
 public:
  explicit WinFormatChooserHost(WinUiPort& windows) : windows_(windows) {}
  void ShowModal(ems::FormatChooser& chooser) override;

 private:
  WinUiPort& windows_;
};

}  // namespace brisken::windows::ui
