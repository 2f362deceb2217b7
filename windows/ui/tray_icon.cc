/*
 * Puts an icon in the notification area and turns clicks on it into a popup menu. An unshown
 * window ties the parts together: the shell sends the icon's events to it, Proc finds the TrayIcon
 * behind the window, ShowMenu waits for a choice and Run carries it out. A WM_COMMAND sent to the
 * window reaches Run as well, without the menu. Quitting first looks at the transfer in the shared
 * process state.
 */
#include "windows/ui/tray_icon.h"

#include <shellapi.h>

#include "core/transfer/transfer_engine.h"
#include "windows/ui/control_ids.h"

namespace brisken::windows::ui {
namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr char kWindowClass[] = "BriskenTray";
constexpr char kTitle[] = "Brisken";

// The shell knows an icon by its window and id together, so adding and deleting must both start
// from these values.
NOTIFYICONDATAA IconData(HWND window) {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

}  // namespace

TrayIcon::TrayIcon(automation::IO& io, ProcessState& state, std::function<void()> quit)
    : io_(io), state_(state), quit_(std::move(quit)) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = Proc;
  window_class.hInstance = ::GetModuleHandleA(nullptr);
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassA(&window_class);
  // The last argument hands this object to Proc, which stores it during creation. The window is a
  // top-level one, though never shown, because ShowMenu has to bring it to the foreground.
  window_ = ::CreateWindowExA(0, kWindowClass, kTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, this);
  menu_ = ::CreatePopupMenu();
  ::AppendMenuA(menu_, MF_STRING, IDM_actSetup, "&Setup...");
  ::AppendMenuA(menu_, MF_STRING, IDM_actEstimates, "&Estimates...");
  ::AppendMenuA(menu_, MF_STRING, IDM_actPhotos, "&Photos...");
  ::AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuA(menu_, MF_STRING, IDM_actAbout, "&About");
  ::AppendMenuA(menu_, MF_STRING, IDM_actQuit, "&Quit");

  NOTIFYICONDATAA data = IconData(window_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
  ::lstrcpynA(data.szTip, kTitle, sizeof data.szTip);
  // The shell can refuse the icon; the destructor then has none to delete, while the window and
  // menu exist all the same.
  added_ = ::Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

// The icon goes first because its deletion names the window, which must still exist then.
TrayIcon::~TrayIcon() {
  if (added_) {
    NOTIFYICONDATAA data = IconData(window_);
    ::Shell_NotifyIconA(NIM_DELETE, &data);
  }
  ::DestroyMenu(menu_);
  ::DestroyWindow(window_);
}

void TrayIcon::Run(int command) {
  switch (command) {
    case IDM_actSetup:
      io_.PerformSetup();
      break;
    case IDM_actEstimates:
      io_.SelectEstimate();
      break;
    case IDM_actPhotos:
      io_.SelectPhotos();
      break;
    case IDM_actAbout:
      ShowAbout();
      break;
    case IDM_actQuit:
      Quit();
      break;
  }
}

void TrayIcon::ShowMenu() {
  POINT at;
  ::GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its window is in the foreground.
  ::SetForegroundWindow(window_);
  // TPM_RETURNCMD makes the call wait and return the chosen id instead of sending WM_COMMAND; 0
  // means nothing was chosen. The WM_NULL posted afterwards forces a switch back to this thread,
  // without which the next menu may vanish as soon as it opens. It is posted before Run, which may
  // take long.
  const int command = ::TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                       at.y, 0, window_, nullptr);
  ::PostMessageA(window_, WM_NULL, 0, 0);
  if (command != 0) Run(command);
}

void TrayIcon::Quit() {
  // No transfer, or one that has finished, lets the quit go ahead.
  const auto& transfer = state_.transfer.window;
  if (transfer && !transfer->finished()) {
    state_.ui->ShowMessage({"A transfer is still running. Quit once its window has closed.", kTitle,
                            platform::MsgButtons::kOk, platform::MsgIcon::kInformation, false});
    return;
  }
  quit_();
}

void TrayIcon::ShowAbout() {
  state_.ui->ShowMessage({std::string("Brisken ") + automation::kVersionText +
                              "\nThe desktop agent of the claims web application.",
                          "About Brisken", platform::MsgButtons::kOk,
                          platform::MsgIcon::kInformation, false});
}

LRESULT CALLBACK TrayIcon::Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Messages that arrive before this one find a null pointer and get default handling. This one
  // also goes on to DefWindowProcA, whose nonzero result lets the creation continue.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(l);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayIcon*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self != nullptr && message == WM_COMMAND) {
    self->Run(LOWORD(w));
    return 0;
  }
  if (self != nullptr && message == kTrayMessage) {
    // The event is in l; w would hold the icon's id, which needs no check with a single icon.
    // Acting on the release of a button gives one menu per click.
    if (LOWORD(l) == WM_RBUTTONUP || LOWORD(l) == WM_LBUTTONUP || LOWORD(l) == WM_CONTEXTMENU)
      self->ShowMenu();
    return 0;
  }
  return ::DefWindowProcA(window, message, w, l);
}

}  // namespace brisken::windows::ui
