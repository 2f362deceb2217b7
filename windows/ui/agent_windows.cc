/*
 * Connects the agent's dialogs and transfer helpers to the shared process state. The constructor
 * installs the poster factory and format chooser and registers an opener for each window name; the
 * destructor clears the two pointers. An opener reads its request from the state when it is
 * called, not when it is registered.
 */
#include "windows/ui/agent_windows.h"

#include "core/automation/window_requests.h"
#include "core/window_names.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/estimate_picker_window.h"
#include "windows/ui/folder_picker_window.h"
#include "windows/ui/photo_picker_window.h"
#include "windows/ui/setup_window.h"
#include "windows/ui/transfer_window.h"

namespace brisken::windows::ui {

AgentWindows::AgentWindows(WinUiPort& windows, ProcessState& state)
    : state_(state), poster_(transfer::PosterFactory(state.transfer), &wait_), chooser_(windows) {
  // poster_ was already built from PosterFactory(state.transfer) at this point, before the pointer
  // is redirected to it.
  state.transfer.poster_factory = &poster_;
  state.transfer.format_chooser = &chooser_;

  // The table of windows: one opener per name.
  windows.Register(kLocalSetup, [&state]() -> DialogWindow* {
    auto* window =
        new SetupWindow(automation::SetupFormDepsOf(state), automation::SetupFormRequestOf(state));
    return window->CreateModeless(IDD_frmLocalSetup, nullptr) ? window : nullptr;
  });
  windows.Register(kTransferWindow, [&state]() -> DialogWindow* {
    // The copied shared_ptr gives the window a share in the engine. Without a current engine there
    // is nothing to show, and null is returned.
    std::shared_ptr<transfer::TransferEngine> engine = state.transfer.window;
    if (!engine) return nullptr;
    auto* window = new TransferWindow(std::move(engine));
    return window->CreateModeless(IDD_frmIO, nullptr) ? window : nullptr;
  });
  windows.Register(kEstimatePicker, [&state]() -> DialogWindow* {
    return EstimatePickerWindow::Open(automation::EstimatePickerDepsOf(state),
                                      automation::EstimatePickRequestOf(state));
  });
  windows.Register(kImagePicker, [&state]() -> DialogWindow* {
    return PhotoPickerWindow::Open(automation::PhotoPickerDepsOf(state),
                                   automation::PhotoPickRequestOf(state), RunFolderPicker);
  });
}

AgentWindows::~AgentWindows() {
  // Both pointers refer to members of this object, so they must be cleared before those members
  // are destroyed.
  state_.transfer.poster_factory = nullptr;
  state_.transfer.format_chooser = nullptr;
}

}  // namespace brisken::windows::ui
