// The estimate picker "EMS Estimates" (frmEMSSelect) in Win32: an owner-data list view over the
// picker's model (a row is read only when the list paints it), the buttons Attach/Select, Refresh
// and Cancel, and the one-shot timer that offers the page's estimate in the confirmation
// "Attach This Estimate?". The window owns its model and opens it once it is on screen. The
// check box of the first column is the only selection: a click on it, or Space on the focused
// row, toggles that row alone. Escape and the close box cancel.
//
// The window is destroyed by Close() (the UI port closing it by name, also from inside the
// model's own actions) and frees itself with its HWND.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <memory>
#include <string>

#include "core/ems/estimate_picker.h"
#include "core/model_observer.h"
#include "windows/ui/model_calls.h"
#include "windows/ui/owned_dialog.h"

namespace brisken::windows {

class EstimatePickerWindow : private ModelObserver {
 public:
  // Creates the window and shows it; nullptr when it cannot be made. The UI port brings it to
  // the front.
  static EstimatePickerWindow* Open(ems::EstimatePickerDeps deps, ems::EstimatePickRequest request);

  HWND hwnd() const { return hwnd_; }
  ems::EstimatePicker& picker() { return picker_; }
  // The confirmation while it is shown, else nullptr.
  HWND confirmation() const { return confirmation_; }
  // Hides the window, declines a confirmation on show and destroys the window once no model
  // action is running.
  void Close();

 private:
  EstimatePickerWindow(ems::EstimatePickerDeps deps, ems::EstimatePickRequest request);
  ~EstimatePickerWindow() override;
  friend class OwnedDialog<EstimatePickerWindow>;
  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);

  void Init(HWND hwnd);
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
  HWND hwnd_ = nullptr;
  HWND list_ = nullptr;
  HWND confirmation_ = nullptr;
  std::unique_ptr<ModelCalls> calls_;
  std::wstring cell_;  // the text of the cell last handed to the list
};

}  // namespace brisken::windows
