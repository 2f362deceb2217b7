// The estimate picker "EMS Estimates" (frmEMSSelect): a table of the candidates over the picker's
// model, the buttons Attach/Select, Refresh and Cancel, and the one-shot timer that offers the
// page's estimate in the confirmation "Attach This Estimate?". The window owns its model and
// opens it once it is first shown; Escape and the close box cancel.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/ems/estimate_picker.h"
#include "desktop/model_call_guard.h"

class QLabel;
class QPushButton;
class QTableView;

namespace brisken::desktop {

class AutoAttachDialog;
class EstimateTableModel;

class EstimatePickerView : public QDialog {
  Q_OBJECT

 public:
  EstimatePickerView(ems::EstimatePickerDeps deps, ems::EstimatePickRequest request,
                     QWidget* parent = nullptr);
  ~EstimatePickerView() override;

  ems::EstimatePicker& picker() { return *picker_; }
  EstimateTableModel& table_model() { return *table_model_; }
  QTableView* grid() const { return grid_; }

  void reject() override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs work in the picker. The picker lets pending events run, and one of them may close this
  // window: its deletion waits until the picker is done.
  template <typename Work>
  void InPicker(Work work) {
    calls_.Run(work);
  }
  void OpenPicker();
  void OfferAutoAttach();
  void ShowMode();
  void SizeColumns();
  // Keeps the whole window, frame included, inside the screen's available area.
  void FitToScreen();

  std::unique_ptr<ems::EstimatePicker> picker_;
  std::unique_ptr<EstimateTableModel> table_model_;
  ems::EstimatePickRequest request_;
  QTableView* grid_;
  QPushButton* attach_;
  QLabel* mode_;
  QTimer auto_attach_timer_;
  QPointer<AutoAttachDialog> confirmation_;  // while it is shown
  bool opened_ = false;
  ModelCallGuard calls_{this};
};

}  // namespace brisken::desktop
