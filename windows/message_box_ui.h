// The UI port of the automation server until it has windows of its own: message boxes are real
// Windows message boxes, the transfer window counts as loaded while it runs (it has no face), and
// a window that needs a face (the pickers, the setup form) is refused with a message saying so.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/ui_port.h"

namespace brisken::windows {

class MessageBoxUi : public platform::UiPort {
 public:
  platform::MsgAnswer ShowMessage(const platform::MessageBox& box) override;
  void OpenWindow(const std::string& name) override;
  void BringToFront(const std::string&) override {}
  bool IsWindowLoaded(const std::string& name) override { return loaded_.count(name) > 0; }
  void CloseWindow(const std::string& name) override;
  void SetWaitCursor(bool) override {}

  bool AnyWindowLoaded() const { return !loaded_.empty(); }
  // Called after a window has closed.
  std::function<void()> on_window_closed;

 private:
  std::set<std::string> loaded_;
};

}  // namespace brisken::windows
