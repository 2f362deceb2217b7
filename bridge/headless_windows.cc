/*
 * Opens windows through the wrapped port and posts the activation of the transfer window, which is
 * looked up only when that work runs.
 */
#include "bridge/headless_windows.h"

#include "core/automation/io.h"
#include "core/transfer/transfer_engine.h"

namespace brisken::bridge {

void HeadlessWindows::OpenWindow(const std::string& name) {
  inner_.OpenWindow(name);
  if (name != brisken::kTransferWindow || state_ == nullptr) return;
  ui_.Post([state = state_] {
    if (auto window = state->transfer.window) window->Activate();
  });
}

}  // namespace brisken::bridge
