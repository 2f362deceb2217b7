#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/message_pump.h"
#include "windows/ui/win_event_wait.h"

namespace brisken::windows::ui {
namespace {

class EventWaiting : public transfer::EventWait::Waiting {
 public:
  EventWaiting() : done_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~EventWaiting() override { ::CloseHandle(done_); }

  // A WM_QUIT met meanwhile stays queued for the loop outside: the post must come back first.
  void Wait() override {
    bool quit_seen = false;
    while (::MsgWaitForMultipleObjects(1, &done_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      if (quit_seen) {
        // The re-posted WM_QUIT would wake the wait at once: sleep on the event alone.
        ::WaitForSingleObject(done_, INFINITE);
        break;
      }
      quit_seen = !PumpWaitingMessages();
    }
  }
  // Any thread.
  void Done() override { ::SetEvent(done_); }

 private:
  HANDLE done_;
};

}  // namespace

std::unique_ptr<transfer::EventWait::Waiting> WinEventWait::Begin() {
  return std::make_unique<EventWaiting>();
}

}  // namespace brisken::windows::ui
