#include "windows/ui/dialog_window.h"

#include <set>
#include <utility>
#include <vector>

#include "windows/ui/work_area.h"

namespace brisken::windows::ui {
namespace {

constexpr UINT kDestroyLater = WM_APP + 0x3F00;

// The modeless dialogs that are open, for RouteDialogMessage. UI thread only.
std::set<HWND>& Modeless() {
  static std::set<HWND> windows;
  return windows;
}

// The top-level windows of this thread that owner owns.
std::vector<HWND> OwnedBy(HWND owner) {
  std::pair<HWND, std::vector<HWND>> search{owner, {}};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(l);
        if (::GetWindow(window, GW_OWNER) == s->first) s->second.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

}  // namespace

HWND DialogWindow::CreateModeless(int template_id, HWND owner) {
  modal_ = false;
  HWND window = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(template_id),
                                     owner, Proc, reinterpret_cast<LPARAM>(this));
  if (window == nullptr) {
    delete this;
    return nullptr;
  }
  Modeless().insert(window);
  return window;
}

INT_PTR DialogWindow::RunModal(int template_id, HWND owner) {
  modal_ = true;
  return ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(template_id), owner, Proc,
                           reinterpret_cast<LPARAM>(this));
}

void DialogWindow::EndModal(INT_PTR code) {
  if (hwnd_ == nullptr) return;
  if (modal_) {
    ::EndDialog(hwnd_, code);
  } else {
    ::DestroyWindow(hwnd_);
  }
}

void DialogWindow::DestroyLater() {
  if (hwnd_ == nullptr || closing_) return;
  closing_ = true;
  OnClosing();
  // What it owns goes now: a modal dialog or message box over it ends, and with it the handler
  // that runs it, so that nothing keeps the window from going.
  for (HWND owned : OwnedBy(hwnd_)) ::DestroyWindow(owned);
  ::ShowWindow(hwnd_, SW_HIDE);
  ::PostMessageA(hwnd_, kDestroyLater, 0, 0);
}

bool DialogWindow::RouteDialogMessage(MSG* msg) {
  for (HWND window : Modeless())
    if ((window == msg->hwnd || ::IsChild(window, msg->hwnd)) && ::IsDialogMessageA(window, msg))
      return true;
  return false;
}

void DialogWindow::SetText(int id, const std::string& text) {
  ::SetDlgItemTextA(hwnd_, id, text.c_str());
}

std::string DialogWindow::Text(int id) const {
  HWND control = Control(id);
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(control)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(control, text.data(), int(text.size()))));
  return text;
}

void DialogWindow::Show(int id, bool visible) {
  ::ShowWindow(Control(id), visible ? SW_SHOWNA : SW_HIDE);
}

RECT DialogWindow::ControlRect(int id) const {
  RECT r;
  ::GetWindowRect(Control(id), &r);
  ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void DialogWindow::CloseUp(std::initializer_list<int> ids, LONG pixels) {
  if (pixels == 0) return;
  for (int id : ids) {
    const RECT r = ControlRect(id);
    ::SetWindowPos(Control(id), nullptr, r.left, r.top - pixels, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame;
  ::GetWindowRect(hwnd_, &frame);
  ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - pixels,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT DialogWindow::DialogRect(int left, int top, int right, int bottom) const {
  RECT r{left, top, right, bottom};
  ::MapDialogRect(hwnd_, &r);
  return r;
}

INT_PTR CALLBACK DialogWindow::Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<DialogWindow*>(l);
    self->hwnd_ = window;
    ::SetWindowLongPtrA(window, DWLP_USER, l);
  }
  auto* self = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrA(window, DWLP_USER));
  if (self == nullptr) return FALSE;
  if (message != WM_NCDESTROY) return self->Handle(message, w, l);
  // The window is gone: its object goes with it when nobody else holds it.
  ::SetWindowLongPtrA(window, DWLP_USER, 0);
  self->hwnd_ = nullptr;
  if (!self->modal_) Modeless().erase(window);
  if (self->on_destroyed) self->on_destroyed();
  if (!self->modal_) {
    if (self->running_ > 0) {
      self->orphaned_ = true;
    } else {
      delete self;
    }
  }
  return FALSE;
}

INT_PTR DialogWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  // Inside a handler of this window (its model pumping messages in the middle of an action) the
  // window stays until that handler has returned.
  if (message == kDestroyLater) {
    if (running_ == 0) DestroyNow();
    return TRUE;
  }
  ++running_;
  const INT_PTR result = Dispatch(message, w, l);
  if (--running_ > 0) return result;
  if (orphaned_) {
    delete this;
  } else if (closing_) {
    DestroyNow();  // deletes this
  }
  return result;
}

void DialogWindow::DestroyNow() {
  if (destroying_ || hwnd_ == nullptr) return;
  destroying_ = true;  // the window's last messages come through Handle too
  ::DestroyWindow(hwnd_);
}

INT_PTR DialogWindow::Dispatch(UINT message, WPARAM w, LPARAM l) {
  INT_PTR result = FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      OnInit();
      FitToWorkArea(hwnd_);
      // The focus goes to the first control unless OnInit has put it elsewhere.
      HWND focus = ::GetFocus();
      return focus != nullptr && ::IsChild(hwnd_, focus) ? FALSE : TRUE;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      OnDpiChanged(LOWORD(w));
      FitToWorkArea(hwnd_);
      return TRUE;
    }
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return TRUE;
    default:
      if (!OnMessage(message, w, l, &result)) return FALSE;
      // These few give their result as the procedure's own; every other through DWLP_MSGRESULT.
      if (message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
          (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC))
        return result;
      ::SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

}  // namespace brisken::windows::ui
