// Which window each of the program's window names opens, and what the transfers need to show
// theirs: posts that run off the UI thread and the format chooser. Lives as long as the process
// state it serves.
#pragma once

#include "core/automation/process_state.h"
#include "core/transfer/off_thread_poster.h"
#include "windows/ui/format_chooser_window.h"
#include "windows/ui/win_event_wait.h"
#include "windows/ui/win_ui_port.h"

namespace brisken::windows::ui {

class AgentWindows {
 public:
  // Registers an opener for every named window with windows, and puts the poster and the chooser
  // into state's transfer state.
  AgentWindows(WinUiPort& windows, ProcessState& state);
  ~AgentWindows();
  AgentWindows(const AgentWindows&) = delete;
  AgentWindows& operator=(const AgentWindows&) = delete;

 private:
  ProcessState& state_;
  WinEventWait wait_;
  transfer::OffThreadPosterFactory poster_;
  WinFormatChooserHost chooser_;
};

}  // namespace brisken::windows::ui
