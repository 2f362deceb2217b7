// The UI thread as the browser door sees it, for a thread that runs a Win32 message loop: work
// posted from any thread runs on the thread that made this object, in the order posted, from
// whichever message loop runs then (the main one, a modal dialog's, a post's wait).
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <deque>
#include <functional>
#include <mutex>

#include "bridge/ui_thread.h"

namespace brisken::windows::ui {

class WindowThread : public bridge::UiThread {
 public:
  // Makes the message-only window that runs the work; call on the UI thread.
  WindowThread();
  // Work still queued is dropped, and so is work posted from then on. UI thread.
  ~WindowThread() override;
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // Any thread.
  void Post(std::function<void()> work) override;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l);
  void RunPosted();

  std::mutex mu_;
  HWND window_ = nullptr;  // under mu_ for Post
  std::deque<std::function<void()>> posted_;
};

}  // namespace brisken::windows::ui
