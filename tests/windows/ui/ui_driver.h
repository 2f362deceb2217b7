// Driving the program's windows as a user would, from inside the test's own UI thread: find a
// window by its caption and its controls by their ids, act on them with messages, and let the
// thread's messages run until something has happened. A modal dialog or message box runs its own
// loop; what the test does inside it is queued beforehand with WhenShown.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <functional>
#include <string>

namespace brisken::testing {

// The visible top-level window of this thread with that caption, or nullptr.
HWND FindWindowTitled(const std::string& caption);

// Handles the thread's messages until done() holds; false when it still does not after a long
// while (the test then fails instead of hanging).
bool PumpUntil(const std::function<bool()>& done);

// Runs act once a window with that caption is shown, from whichever message loop is running then
// (a modal dialog's or a message box's own included).
void WhenShown(const std::string& caption, std::function<void(HWND)> act);
// Drops the actions whose window never came.
void ForgetWhenShown();

// Calls tick every few milliseconds from whichever message loop is running (a post's wait, a
// modal dialog's) for as long as it lives.
class Ticker {
 public:
  explicit Ticker(std::function<void()> tick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  UINT_PTR timer_;
};

// A click on the control id of window, as the user's would arrive: queued, not run at once.
void Click(HWND window, int id);
// A key pressed and let go on control (which should have the focus), through the queue so that
// the dialog's keyboard handling sees it: VK_RETURN, VK_ESCAPE, VK_SPACE, VK_TAB ...
void PressKey(HWND control, UINT vk);
// Alt with letter, as for a control captioned "&Letter".
void PressAlt(HWND control, char letter);
std::string TextOf(HWND control);
std::string ControlText(HWND window, int id);
bool Visible(HWND window, int id);

}  // namespace brisken::testing
