// The UI port of the desktop program: the program's named windows as Qt windows, its message
// boxes and the open-file dialog. Each window name is registered with a maker that builds the view
// (and the model under it) when the window is opened; a window counts as loaded from then until it
// is closed, by the user or by its model.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "platform/ui_port.h"

namespace brisken::desktop {

class WindowHost : public QObject, public platform::UiPort {
 public:
  // Makes the window; it is shown by the host. nullptr when the window cannot open now.
  using Maker = std::function<QWidget*()>;

  void Register(const std::string& name, Maker make);

  platform::MsgAnswer ShowMessage(const platform::MessageBox& box) override;
  void OpenWindow(const std::string& name) override;
  void BringToFront(const std::string& name) override;
  bool IsWindowLoaded(const std::string& name) override;
  // Hides the window at once and deletes it when control is back in the event loop, so a model
  // may close its own window from inside one of the window's handlers.
  void CloseWindow(const std::string& name) override;
  void SetWaitCursor(bool on) override;
  std::string AskOpenFile(const std::string& title, const std::string& filter) override;

  // Shows a modal dialog that its caller owns under a window name and returns exec()'s result.
  // While it is shown it counts as loaded, and closing it by name rejects it (it is never deleted
  // here: it belongs to the caller).
  int ExecModal(const std::string& name, QDialog& dialog);

  // The loaded window of that name, or nullptr.
  QWidget* Window(const std::string& name) const;

 private:
  // The window a box or dialog belongs to: the active one, else the newest shown.
  QWidget* Owner() const;

  std::map<std::string, Maker> makers_;
  std::map<std::string, QPointer<QWidget>> windows_;
  std::map<std::string, QPointer<QDialog>> modals_;
  int wait_cursors_ = 0;
};

}  // namespace brisken::desktop
