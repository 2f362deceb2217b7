/*
 * Offers a message to the dialogs first and dispatches it when none takes it, for the outer loop
 * as well as for code that waits inside an action.
 */
#include "windows/ui/message_pump.h"

#include "windows/ui/dialog_window.h"

namespace brisken::windows::ui {

void HandleMessage(MSG& msg) {
  if (DialogWindow::RouteDialogMessage(&msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageA(&msg);
}

bool PumpWaitingMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    HandleMessage(msg);
  }
  return true;
}

}  // namespace brisken::windows::ui
