/*
 * Keeps two maps by window name: the openers, and the windows now loaded. OpenWindow and RunModal
 * add to the second; a window leaves it when destroyed, when closed by name, or when its modal run
 * ends. The map only points to the windows and never deletes them. Message boxes and the file
 * dialog take their owner from the active window or from this map.
 */
#include "windows/ui/win_ui_port.h"

#include <commctrl.h>

#include "windows/ui/message_boxes.h"
#include "windows/ui/open_file_dialog.h"

namespace brisken::windows::ui {

WinUiPort::WinUiPort() {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
}

void WinUiPort::Register(const std::string& name, Opener open) { openers_[name] = std::move(open); }

platform::MsgAnswer WinUiPort::ShowMessage(const platform::MessageBox& box) {
  return ShowMessageBox(Owner(), box);
}

void WinUiPort::OpenWindow(const std::string& name) {
  if (IsWindowLoaded(name)) {
    BringToFront(name);
    return;
  }
  auto opener = openers_.find(name);
  if (opener == openers_.end()) {
    ShowMessage({"The window " + name + " is not part of this version of Brisken for Windows.",
                 "Brisken", platform::MsgButtons::kOk, platform::MsgIcon::kExclamation, false});
    return;
  }
  DialogWindow* window = opener->second();
  // The opener declined: nothing is recorded, so the name stays unloaded and can be tried again.
  if (window == nullptr) return;
  // Recorded and hooked before it is shown, so code that runs during the showing already finds the
  // window loaded.
  windows_[name] = window;
  newest_ = window->hwnd();
  window->on_destroyed = [this, name, window] {
    // The name may have been closed and opened again before the old window is destroyed; comparing
    // the pointer keeps that late call from removing the new window's entry.
    auto it = windows_.find(name);
    if (it != windows_.end() && it->second == window) windows_.erase(it);
    if (on_window_closed) on_window_closed();
  };
  ::ShowWindow(window->hwnd(), SW_SHOW);
  BringToFront(name);
}

void WinUiPort::BringToFront(const std::string& name) {
  HWND window = Window(name);
  if (window == nullptr) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

void WinUiPort::CloseWindow(const std::string& name) {
  auto it = windows_.find(name);
  if (it == windows_.end()) return;
  // A modal dialog is cancelled as its close box would; its runner takes it down.
  if (it->second->modal()) {
    ::PostMessageA(it->second->hwnd(), WM_COMMAND, IDCANCEL, 0);
    return;
  }
  DialogWindow* window = it->second;
  // Erased before the destruction, so the name counts as unloaded as soon as this returns.
  windows_.erase(it);
  window->DestroyLater();
}

// Calls nest: after on, on, off the count is 1 and the hourglass stays. An off without an on is
// ignored.
void WinUiPort::SetWaitCursor(bool on) {
  if (on) {
    ++wait_cursors_;
  } else if (wait_cursors_ > 0) {
    --wait_cursors_;
  }
  ::SetCursor(::LoadCursorA(nullptr, wait_cursors_ > 0 ? IDC_WAIT : IDC_ARROW));
}

std::string WinUiPort::AskOpenFile(const std::string& title, const std::string& filter) {
  return AskOpenFileName(Owner(), title, filter);
}

INT_PTR WinUiPort::RunModal(const std::string& name, DialogWindow& dialog, int template_id) {
  windows_[name] = &dialog;
  HWND owner = Owner();
  const INT_PTR result = dialog.RunModal(template_id, owner);
  windows_.erase(name);
  return result;
}

HWND WinUiPort::Window(const std::string& name) const {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second->hwnd();
}

HWND WinUiPort::Owner() const {
  HWND active = ::GetActiveWindow();
  if (active != nullptr) return active;
  // newest_ is not reset when its window closes, so it is used only while a loaded window still
  // has that handle.
  for (const auto& [name, window] : windows_)
    if (window->hwnd() == newest_) return newest_;
  return nullptr;
}

}  // namespace brisken::windows::ui
