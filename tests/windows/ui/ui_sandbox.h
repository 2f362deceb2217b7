// The agent's windows as Brisken.exe has them, inside a fresh folder: a process state whose
// settings live there, the Win32 UI port with every window registered, and COM started on the
// test's thread for the poster.
#pragma once

#include <memory>

#include "core/automation/io.h"
#include "core/automation/process_state.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/ui/com_poster_factory.h"
#include "windows/ui/agent_windows.h"
#include "windows/ui/win_ui_port.h"

namespace brisken::testing {

class UiSandbox {
 public:
  UiSandbox();
  ~UiSandbox();

  windows::ui::WinUiPort& windows() { return windows_; }
  ProcessState& state() { return *state_; }
  automation::IO& io() { return *io_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ComPosterFactory poster_;
  windows::ui::WinUiPort windows_;
  std::unique_ptr<ProcessState> state_;
  std::unique_ptr<windows::ui::AgentWindows> agent_windows_;
  std::unique_ptr<automation::IO> io_;
};

}  // namespace brisken::testing
