// The transfer window "frmIO": shows what the running transfer is doing (caption, message, the
// claim of the assignment, the progress bar) and forwards Cancel and the close box to it. Its first
// showing starts the transfer; the transfer closes the window when it is over.
#pragma once

#include <QWidget>
#include <memory>

#include "core/transfer/transfer_engine.h"

class QLabel;
class QPushButton;

namespace brisken::desktop {

class TransferWindowView : public QWidget, public ModelObserver {
 public:
  explicit TransferWindowView(std::shared_ptr<transfer::TransferEngine> engine,
                              QWidget* parent = nullptr);
  ~TransferWindowView() override;

  void ValueChanged(std::string_view name) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowClaimLabels();

  std::shared_ptr<transfer::TransferEngine> engine_;
  QLabel* message_;
  QLabel* claim_number_;
  QLabel* policy_number_;
  QLabel* ins_co_;
  QWidget* status_;
  QLabel* cancel_label_;
  QPushButton* cancel_;
  bool activation_queued_ = false;
};

}  // namespace brisken::desktop
