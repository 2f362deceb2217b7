/*
 * Mirrors the state of a transfer engine in a dialog. OnInit fills the controls once from the
 * engine; after that each notice says what changed, and the controls concerned are read afresh
 * from the engine, so the window keeps no copy that could go stale. Input runs the other way:
 * Cancel, the close box and the first showing become calls on the engine. The observer
 * registration lasts from constructor to destructor.
 */
#include "windows/ui/transfer_window.h"

#include <commctrl.h>

#include "core/transfer/transfer_texts.h"
#include "windows/ui/control_ids.h"

namespace brisken::windows::ui {
namespace {

using transfer::EngineChange;

constexpr UINT kActivate = WM_APP + 1;

}  // namespace

TransferWindow::TransferWindow(std::shared_ptr<transfer::TransferEngine> engine)
    : engine_(std::move(engine)) {
  engine_->AddObserver(this);
}

// The engine is shared and may outlive the window, so it must drop its pointer to this observer
// here or its next notice would reach a destroyed object.
TransferWindow::~TransferWindow() { engine_->RemoveObserver(this); }

void TransferWindow::OnInit() {
  ::SetWindowTextA(hwnd(), engine_->caption().c_str());
  SetText(IDC_lblMessage, engine_->message());
  SetText(IDC_lblCancel, transfer::text::kCancelRequested);
  SetText(IDC_cmdCancel, transfer::text::kCancelCaption);
  ::SendMessageA(Control(IDC_picStatus), PBM_SETRANGE32, 0, 100);
  ShowClaimLabels();
  ShowProgress();
  Show(IDC_cmdCancel, engine_->cancel_visible());
  Show(IDC_lblCancel, engine_->cancel_label_visible());
}

void TransferWindow::OnEngineChanged(EngineChange change) {
  switch (change) {
    case EngineChange::kCaption:
      ::SetWindowTextA(hwnd(), engine_->caption().c_str());
      break;
    case EngineChange::kMessage:
      SetText(IDC_lblMessage, engine_->message());
      break;
    case EngineChange::kClaimLabels:
      ShowClaimLabels();
      break;
    // ShowProgress reads both the visibility and the extent, so one refresh serves clearing and
    // advancing alike.
    case EngineChange::kProgressCleared:
    case EngineChange::kProgress:
      ShowProgress();
      break;
    case EngineChange::kCancelButton:
      Show(IDC_cmdCancel, engine_->cancel_visible());
      // The focus moves only when the button has just been shown; a hidden button must not take
      // the keyboard.
      if (engine_->cancel_visible()) ::SetFocus(Control(IDC_cmdCancel));
      break;
    case EngineChange::kCancelLabel:
      Show(IDC_lblCancel, engine_->cancel_label_visible());
      break;
    case EngineChange::kCloseRefused:
      ::MessageBeep(MB_OK);
      break;
    case EngineChange::kClosed:
      break;
  }
}

void TransferWindow::ShowClaimLabels() {
  SetText(IDC_lblClaimNumber, engine_->claim_number_label());
  SetText(IDC_lblPolicyNumber, engine_->policy_number_label());
  SetText(IDC_lblInsCo, engine_->ins_co_label());
  for (int id : {IDC_lblClaimNumber, IDC_lblPolicyNumber, IDC_lblInsCo})
    Show(id, engine_->claim_labels_visible());
}

// The range set in OnInit is 0 to 100, so an extent of 40 fills two fifths of the bar.
void TransferWindow::ShowProgress() {
  Show(IDC_picStatus, engine_->progress_visible());
  ::SendMessageA(Control(IDC_picStatus), PBM_SETPOS, engine_->bar_extent(), 0);
}

void TransferWindow::OnCommand(int id, int code) {
  (void)code;
  if (id != IDC_cmdCancel) return;
  // Escape comes here too: Cancel only while it is shown.
  if (::IsWindowVisible(Control(IDC_cmdCancel))) engine_->CancelClicked();
}

bool TransferWindow::OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) {
  (void)l;
  // WM_SHOWWINDOW comes for hiding too, with w zero, and again at later showings; the flag lets
  // only the first showing post the activation.
  if (message == WM_SHOWWINDOW && w && !activation_posted_) {
    // Posted, so that whoever opened the window gets control back before the transfer runs, as a
    // page that asked for it expects.
    activation_posted_ = true;
    ::PostMessageA(hwnd(), kActivate, 0, 0);
    return false;
  }
  if (message == WM_CLOSE) {
    // The close box: refused (with a beep) while work runs; the engine closes the window.
    engine_->RequestClose();
    *result = 0;
    return true;
  }
  if (message == kActivate) {
    std::shared_ptr<transfer::TransferEngine> engine = engine_;  // the window may close meanwhile
    // The window may be gone when this returns, so nothing below may touch a member.
    engine->Activate();
    *result = 0;
    return true;
  }
  return false;
}

}  // namespace brisken::windows::ui
