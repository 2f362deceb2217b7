/*
 * Builds a process state with its settings in a temporary folder, then the windows and the IO that
 * refer to it; the destructor takes them down in reverse.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "tests/windows/ui/ui_sandbox.h"

#include "tests/windows/ui/ui_driver.h"

namespace brisken::testing {

UiSandbox::UiSandbox() {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  state_ = std::make_unique<ProcessState>(platform::Env::Default(), &windows_,
                                          dir_.Sub("ZamtLocal.ini"));
  state_->transfer.poster_factory = &poster_;
  agent_windows_ = std::make_unique<windows::ui::AgentWindows>(windows_, *state_);
  io_ = std::make_unique<automation::IO>(*state_);
  io_->Init();  // opens the session the lists and transfers live in
}

UiSandbox::~UiSandbox() {
  // The queue is static and would otherwise carry its actions into the next test.
  ForgetWhenShown();
  io_.reset();
  agent_windows_.reset();
  state_.reset();
  ::CoUninitialize();
}

}  // namespace brisken::testing
