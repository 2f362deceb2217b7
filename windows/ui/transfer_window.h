// The transfer window "frmIO" over the transfer engine: caption, message, the claim of the
// assignment, the progress bar and Cancel. Its first showing starts the transfer (once whoever
// opened it has control back); the engine closes it when the transfer is over, and the close box
// is refused while work runs.
#pragma once

#include <memory>

#include "core/transfer/transfer_engine.h"
#include "windows/ui/dialog_window.h"

namespace brisken::windows::ui {

class TransferWindow : public DialogWindow, private transfer::EngineObserver {
 public:
  explicit TransferWindow(std::shared_ptr<transfer::TransferEngine> engine);
  ~TransferWindow() override;

 private:
  void OnInit() override;
  void OnCommand(int id, int code) override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) override;
  // Every notice of the engine lands here.
  void OnEngineChanged(transfer::EngineChange change) override;
  void ShowClaimLabels();
  void ShowProgress();

  std::shared_ptr<transfer::TransferEngine> engine_;
  bool activation_posted_ = false;
};

}  // namespace brisken::windows::ui
