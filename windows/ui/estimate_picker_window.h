// The estimate picker "EMS Estimates" (frmEMSSelect) in Win32: an owner-data list view over the
// picker's model (a row is read only when the list paints it), the buttons Attach/Select, Refresh
// and Cancel, and the one-shot timer that offers the page's estimate in the confirmation
// "Attach This Estimate?". The window owns its model and opens it once it is on screen. The
// check box of the first column is the only selection: a click on it, or Space on the focused
// row, toggles that row alone. Escape and the close box cancel.
//
// The UI port closes it by name (also from inside the model's own actions); the window and its
// model stay until the action running then has returned.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <string>

#include "core/ems/estimate_picker.h"
#include "core/model_observer.h"
#include "windows/ui/dialog_window.h"

namespace brisken::windows {

class EstimatePickerWindow : public ui::DialogWindow, private ModelObserver {
 public:
  // Makes the window, not yet shown, as an opener of the UI port does; nullptr when it cannot be
  // made. The model opens once the window is on screen.
  static EstimatePickerWindow* Open(ems::EstimatePickerDeps deps, ems::EstimatePickRequest request);

  ems::EstimatePicker& picker() { return picker_; }
  // The confirmation while it is shown, else nullptr.
  HWND confirmation() const { return confirmation_; }

 private:
  EstimatePickerWindow(ems::EstimatePickerDeps deps, ems::EstimatePickRequest request);
  ~EstimatePickerWindow() override;

  void OnInit() override;
  void OnClosing() override;
  void OnCommand(int id, int code) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
  void OpenPicker();
  void OfferAutoAttach();
  void Cancel();
  LRESULT Notify(const NMHDR& header);
  void Layout();
  void ShowMode();
  void ShowRows();

  void EndReset() override { ShowRows(); }
  void RowsChanged(int first, int last) override;
  void ValueChanged(std::string_view name) override;

  ems::EstimatePicker picker_;
  ems::EstimatePickRequest request_;
  HWND list_ = nullptr;
  HWND confirmation_ = nullptr;
  std::wstring cell_;  // the text of the cell last handed to the list
};

}  // namespace brisken::windows
