// The UI port of Brisken.exe: the program's named windows as Win32 dialogs, its message boxes and
// the open-file dialog. Each window name is registered with an opener that makes the window (and
// the model under it) when the window is opened; it counts as loaded from then until it is
// destroyed, by the user or by its model. A modal dialog that a model runs (the folder picker, the
// format chooser) counts as loaded under its name while it runs, and closing it by name cancels it.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <functional>
#include <map>
#include <string>

#include "platform/ui_port.h"
#include "windows/ui/dialog_window.h"

namespace brisken::windows::ui {

class WinUiPort : public platform::UiPort {
 public:
  // Makes the window with DialogWindow::CreateModeless and returns it unshown; nullptr when it
  // cannot open now.
  using Opener = std::function<DialogWindow*()>;

  // Registers the common controls the windows use.
  WinUiPort();

  void Register(const std::string& name, Opener open);

  platform::MsgAnswer ShowMessage(const platform::MessageBox& box) override;
  void OpenWindow(const std::string& name) override;
  void BringToFront(const std::string& name) override;
  bool IsWindowLoaded(const std::string& name) override { return Window(name) != nullptr; }
  // A modeless window is hidden at once and destroyed when control is back in the message loop,
  // so a model may close its own window from inside one of the window's handlers.
  void CloseWindow(const std::string& name) override;
  void SetWaitCursor(bool on) override;
  std::string AskOpenFile(const std::string& title, const std::string& filter) override;

  // Runs dialog modally from template_id under name, owned by the active window; its result.
  INT_PTR RunModal(const std::string& name, DialogWindow& dialog, int template_id);

  // The loaded window of that name, or nullptr.
  HWND Window(const std::string& name) const;
  bool AnyWindowLoaded() const { return !windows_.empty(); }
  // The window a box or dialog belongs to: the active one, else the newest opened.
  HWND Owner() const;

  // Called after a window has closed.
  std::function<void()> on_window_closed;

 private:
  std::map<std::string, Opener> openers_;
  std::map<std::string, DialogWindow*> windows_;
  HWND newest_ = nullptr;
  int wait_cursors_ = 0;
};

}  // namespace brisken::windows::ui
