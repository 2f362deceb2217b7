/*
 * Keeps makers, open windows and running modal dialogs in three maps by name. OpenWindow runs a
 * maker only when nothing is loaded under its name, and Window, which decides that, looks at
 * modals first. Windows and dialogs are held by QPointer, so one that Qt has deleted reads as null
 * and counts as not loaded.
 */
#include "desktop/window_host.h"

#include <QApplication>
#include <QFileDialog>

#include "desktop/message_boxes.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {

void WindowHost::Register(const std::string& name, Maker make) { makers_[name] = std::move(make); }

platform::MsgAnswer WindowHost::ShowMessage(const platform::MessageBox& box) {
  return ShowMessageBox(Owner(), box);
}

void WindowHost::OpenWindow(const std::string& name) {
  if (IsWindowLoaded(name)) {
    BringToFront(name);
    return;
  }
  auto maker = makers_.find(name);
  if (maker == makers_.end()) return;
  QWidget* window = maker->second();
  if (window == nullptr) return;
  // When the user closes the window Qt deletes it, which turns its entry in windows_ null; a later
  // open overwrites that entry.
  window->setAttribute(Qt::WA_DeleteOnClose);
  windows_[name] = window;
  window->show();
  BringToFront(name);
}

void WindowHost::BringToFront(const std::string& name) {
  QWidget* window = Window(name);
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

bool WindowHost::IsWindowLoaded(const std::string& name) { return Window(name) != nullptr; }

void WindowHost::CloseWindow(const std::string& name) {
  if (auto modal = modals_.find(name); modal != modals_.end()) {
    // This only ends the dialog's exec(); ExecModal then removes the entry.
    if (modal->second != nullptr) modal->second->reject();
    return;
  }
  auto it = windows_.find(name);
  if (it == windows_.end()) return;
  QPointer<QWidget> window = it->second;
  // Erased before the deferred delete, so the name can be opened again while the old widget still
  // waits for deletion.
  windows_.erase(it);
  if (window == nullptr) return;
  window->hide();
  window->deleteLater();
}

void WindowHost::SetWaitCursor(bool on) {
  if (on) {
    // Qt stacks override cursors: after on, on, off the wait cursor still shows. The count keeps a
    // surplus off from popping a cursor set elsewhere.
    ++wait_cursors_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (wait_cursors_ > 0) {
    --wait_cursors_;
    QApplication::restoreOverrideCursor();
  }
}

std::string WindowHost::AskOpenFile(const std::string& title, const std::string& filter) {
  const QString path =
      QFileDialog::getOpenFileName(Owner(), ShowText(title), QString(), FileDialogFilter(filter));
  return ToBytes(path);
}

int WindowHost::ExecModal(const std::string& name, QDialog& dialog) {
  modals_[name] = &dialog;
  const int result = dialog.exec();
  modals_.erase(name);
  return result;
}

QWidget* WindowHost::Window(const std::string& name) const {
  if (auto modal = modals_.find(name); modal != modals_.end()) return modal->second;
  auto it = windows_.find(name);
  if (it == windows_.end()) return nullptr;
  return it->second;
}

QWidget* WindowHost::Owner() const {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (const auto& [name, window] : windows_)
    if (window != nullptr && window->isVisible()) return window;
  return nullptr;
}

}  // namespace brisken::desktop
