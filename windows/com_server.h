// The out-of-process server's life: the UI thread's apartment, its hidden helper window (whose
// one-second timer drives every IO object's pulse and which runs work posted to the UI thread),
// the class factory registered with the system, and the end of the process when the last object
// is released and no window is open.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "bridge/ui_thread.h"

namespace brisken::windows {

class IoObject;

class ComServer : public bridge::UiThread {
 public:
  static ComServer& Get();

  // Registers the class factory and runs the UI thread until the server is done; the exit code.
  // With tray, the agent's tray icon is shown and the server runs until the user quits from it.
  int Run(bool tray = false);

  void ObjectCreated(IoObject* object);
  void ObjectGone(IoObject* object);
  // Ends the message loop when nothing holds the server any longer.
  void QuitWhenIdle();

  // bridge::UiThread
  void Post(std::function<void()> work) override;

 private:
  static LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM w, LPARAM l);
  void Pulse();
  void RunPosted();

  HWND helper_ = nullptr;
  std::set<IoObject*> objects_;
  bool any_created_ = false;
  bool tray_ = false;
  std::function<bool()> window_open_;
  std::mutex mu_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace brisken::windows
