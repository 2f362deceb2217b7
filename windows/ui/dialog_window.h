// One dialog of the program, made from its template in the resource script. A window class derives
// from it and answers the messages it cares about; the base keeps the object and the window
// together, fits the window into its monitor's work area when it opens and when its DPI changes,
// and gives modeless windows their keyboard handling (Tab, Alt with the "&" letters, Enter,
// Escape) through RouteDialogMessage.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <functional>
#include <initializer_list>
#include <string>

namespace brisken::windows::ui {

class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Makes the window without showing it; from then on the window owns this object and deletes it
  // when it is destroyed. nullptr (and this object deleted) when the template cannot be loaded.
  HWND CreateModeless(int template_id, HWND owner);
  // Shows the dialog modally and returns the code EndModal gave.
  INT_PTR RunModal(int template_id, HWND owner);

  HWND hwnd() const { return hwnd_; }
  HWND Control(int id) const { return ::GetDlgItem(hwnd_, id); }
  bool modal() const { return modal_; }
  // Ends a modal dialog with code, or destroys a modeless one.
  void EndModal(INT_PTR code);
  // Hides a modeless window at once and destroys it once control is back in the message loop, so
  // that a model may close its window from inside one of the window's own handlers. A handler that
  // is still running (a model's action pumping messages, a modal loop) keeps the window and its
  // object until the outermost one has returned.
  void DestroyLater();
  // True once DestroyLater has been asked: the window is on its way out.
  bool closing() const { return closing_; }

  // Called once the window is gone (the object is about to be deleted when modeless).
  std::function<void()> on_destroyed;

  // Gives msg to the modeless dialog it belongs to, if any; true when that dialog took it.
  static bool RouteDialogMessage(MSG* msg);

 protected:
  DialogWindow() = default;

  // WM_INITDIALOG: fill the controls from the model (and set the focus, where not on the first
  // control).
  virtual void OnInit() {}
  // DestroyLater has been asked: stop what must not run on (timers). The windows this one owns
  // (a modal dialog or message box over it) are destroyed right after, ending their loops.
  virtual void OnClosing() {}
  // WM_COMMAND from a control (or IDOK/IDCANCEL from Enter, Escape and the close box).
  virtual void OnCommand(int id, int code) {
    (void)id;
    (void)code;
  }
  // WM_DPICHANGED: the window has been moved to the size the system suggests for dpi; lay out
  // again what is measured in pixels. The work-area fit comes after.
  virtual void OnDpiChanged(int dpi) { (void)dpi; }
  // Any other message; return true when handled (result in *result).
  virtual bool OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR* result) {
    (void)message;
    (void)w;
    (void)l;
    (void)result;
    return false;
  }

  void SetText(int id, const std::string& text);
  std::string Text(int id) const;
  void Show(int id, bool visible);
  // The control's rectangle in this window's client coordinates.
  RECT ControlRect(int id) const;
  // Moves the controls up by pixels and makes the window that much shorter: what is left when
  // controls above them are hidden.
  void CloseUp(std::initializer_list<int> ids, LONG pixels);
  // Dialog units to pixels of this window.
  RECT DialogRect(int left, int top, int right, int bottom) const;

 private:
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);
  // Counts the handlers running, and destroys the window (or deletes the object whose window has
  // gone) when the outermost has returned.
  INT_PTR Handle(UINT message, WPARAM w, LPARAM l);
  INT_PTR Dispatch(UINT message, WPARAM w, LPARAM l);
  void DestroyNow();

  HWND hwnd_ = nullptr;
  bool modal_ = false;
  int running_ = 0;       // handlers of this window on the stack
  bool closing_ = false;  // DestroyLater asked
  bool destroying_ = false;
  bool orphaned_ = false;  // the window went while handlers ran: delete this when they have
};

}  // namespace brisken::windows::ui
