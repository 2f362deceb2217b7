// A modeless dialog whose C++ object lives exactly as long as its window: the object is the
// dialog's creation parameter, gets its HWND with WM_INITDIALOG, answers every later message, and
// is deleted when the window is destroyed. Window provides
//   void Init(HWND hwnd);                                  // WM_INITDIALOG; sets the focus
//   INT_PTR Handle(UINT message, WPARAM w, LPARAM l);      // every later message
// and befriends OwnedDialog<Window>.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::windows {

template <typename Window>
class OwnedDialog {
 public:
  // Makes the dialog from template_id and shows it; nullptr (and window deleted) when it cannot.
  static HWND Create(Window* window, int template_id) {
    HWND hwnd = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id),
                                     nullptr, Proc, reinterpret_cast<LPARAM>(window));
    if (hwnd == nullptr) {
      delete window;
      return nullptr;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
      ::SetWindowLongPtrW(hwnd, DWLP_USER, l);
      reinterpret_cast<Window*>(l)->Init(hwnd);
      return FALSE;  // Init has set the focus
    }
    auto* window = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (window == nullptr) return FALSE;
    if (message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
      delete window;
      return FALSE;
    }
    return window->Handle(message, w, l);
  }
};

}  // namespace brisken::windows
