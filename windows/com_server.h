// The out-of-process server's life: the UI thread's apartment, its hidden helper window (whose
// one-second timer drives every IO object's pulse), the class factory registered with the system,
// and the end of the process when the last object is released and no window is open.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <functional>
#include <set>

namespace brisken::windows {

class IoObject;

class ComServer {
 public:
  static ComServer& Get();

  // Registers the class factory and runs the UI thread until the server is done; the exit code.
  // resident: started at login rather than by COM; it shows the tray icon, opens the browser door
  // and stays when the last object is released, until the user quits from the tray.
  int Run(bool resident = false);

  void ObjectCreated(IoObject* object);
  void ObjectGone(IoObject* object);
  // Nothing counts on the server any longer (CoReleaseServerProcess fell to 0): the class is no
  // longer handed out, and the loop ends unless a window is open.
  void Unheld();
  // Ends the message loop when nothing holds the server any longer.
  void QuitWhenIdle();

 private:
  static LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM w, LPARAM l);
  void Pulse();
  void RevokeClass();

  HWND helper_ = nullptr;
  std::set<IoObject*> objects_;
  bool any_created_ = false;
  bool resident_ = false;
  DWORD registration_ = 0;  // the class object's, while COM hands it out
  std::function<bool()> window_open_;
};

}  // namespace brisken::windows
