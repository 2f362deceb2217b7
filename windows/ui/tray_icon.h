// How a user reaches the agent on the workstation: an icon in the notification area whose menu
// opens Setup, the estimate picker and the photo picker, tells the version and quits. Quit is
// refused while a transfer runs: leaving then would cut a server transaction short.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <functional>

#include "core/automation/io.h"

namespace brisken::windows::ui {

class TrayIcon {
 public:
  // io and state must outlive the icon; quit ends the program.
  TrayIcon(automation::IO& io, ProcessState& state, std::function<void()> quit);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The hidden window that owns the icon and its menu; a menu choice arrives as WM_COMMAND with
  // the item's IDM_ id.
  HWND window() const { return window_; }
  // The menu as shown: "&Setup...", "&Estimates...", "&Photos...", "&About", "&Quit".
  HMENU menu() const { return menu_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);
  void Run(int command);
  void ShowMenu();
  void Quit();
  void ShowAbout();

  automation::IO& io_;
  ProcessState& state_;
  std::function<void()> quit_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  bool added_ = false;
};

}  // namespace brisken::windows::ui
