/*
 * Finds and drives windows of the calling thread by polling and posting messages. WhenShown queues
 * an action and starts a shared thread timer; its callback runs the first queued action whose
 * window is visible, from whichever loop dispatches the timer, a modal one included. Ticker
 * objects use timers of their own, looked up by id in a map. The queue, the timer id and the map
 * are static and unlocked, so calls belong on the one UI thread.
 */
#include "tests/windows/ui/ui_driver.h"

#include <deque>
#include <map>
#include <utility>

#include "windows/ui/message_pump.h"

namespace brisken::testing {
namespace {

constexpr UINT kPollMs = 20;
// A generous bound: under a loaded machine Wine may take seconds for a dialog.
constexpr DWORD kGiveUpMs = 60000;

struct Waiter {
  std::string caption;
  std::function<void(HWND)> act;
};

std::deque<Waiter>& Waiters() {
  static std::deque<Waiter> waiters;
  return waiters;
}

// 0 means that no polling timer runs; WhenShown starts one only then.
UINT_PTR& WaiterTimer() {
  static UINT_PTR timer = 0;
  return timer;
}

void StopPolling() {
  ::KillTimer(nullptr, WaiterTimer());
  WaiterTimer() = 0;
}

// The first waiter whose window is shown acts.
void CALLBACK PollWaiters(HWND, UINT, UINT_PTR, DWORD) {
  // A waiter whose window is absent does not hold up those queued after it.
  for (auto it = Waiters().begin(); it != Waiters().end(); ++it) {
    HWND window = FindWindowTitled(it->caption);
    if (window == nullptr) continue;
    // The entry is taken out and an idle timer stopped before act runs: act may call WhenShown,
    // which changes the queue, or open a modal loop that enters this function again.
    std::function<void(HWND)> act = std::move(it->act);
    Waiters().erase(it);
    if (Waiters().empty()) StopPolling();
    act(window);
    return;
  }
}

std::map<UINT_PTR, std::function<void()>*>& Tickers() {
  static std::map<UINT_PTR, std::function<void()>*> tickers;
  return tickers;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
  auto it = Tickers().find(timer);
  // A timer message already queued when its Ticker was destroyed finds no entry and is dropped.
  if (it != Tickers().end()) (*it->second)();
}

BOOL CALLBACK MatchCaption(HWND window, LPARAM l) {
  auto* wanted = reinterpret_cast<std::pair<const std::string*, HWND>*>(l);
  // TRUE goes on to the next window; the FALSE below ends the enumeration at the first match.
  if (!::IsWindowVisible(window) || TextOf(window) != *wanted->first) return TRUE;
  wanted->second = window;
  return FALSE;
}

}  // namespace

HWND FindWindowTitled(const std::string& caption) {
  std::pair<const std::string*, HWND> wanted{&caption, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), MatchCaption, reinterpret_cast<LPARAM>(&wanted));
  return wanted.second;
}

bool PumpUntil(const std::function<bool()>& done) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (::GetTickCount() - start > kGiveUpMs) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
    // The wait above ends after kPollMs even without input, so done() is asked again regardless.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) windows::ui::HandleMessage(msg);
  }
  return true;
}

void WhenShown(const std::string& caption, std::function<void(HWND)> act) {
  Waiters().push_back({caption, std::move(act)});
  if (WaiterTimer() == 0) WaiterTimer() = ::SetTimer(nullptr, 0, kPollMs, PollWaiters);
}

Ticker::Ticker(std::function<void()> tick) : timer_(::SetTimer(nullptr, 0, kPollMs / 2, Tick)) {
  Tickers()[timer_] = new std::function<void()>(std::move(tick));
}

Ticker::~Ticker() {
  ::KillTimer(nullptr, timer_);
  delete Tickers()[timer_];
  Tickers().erase(timer_);
}

void ForgetWhenShown() {
  Waiters().clear();
  StopPolling();
}

void Click(HWND window, int id) {
  HWND control = ::GetDlgItem(window, id);
  if (control == nullptr) return;
  // A check box changes its own state on a click; a button tells its dialog.
  const LONG_PTR type = ::GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON) {
    ::PostMessageA(control, BM_CLICK, 0, 0);
  } else {
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(control));
  }
}

void PressKey(HWND control, UINT vk) {
  ::PostMessageA(control, WM_KEYDOWN, vk, 1);
  if (vk == VK_SPACE) ::PostMessageA(control, WM_CHAR, ' ', 1);
  ::PostMessageA(control, WM_KEYUP, vk, 0xC0000001);
}

void PressAlt(HWND control, char letter) {
  ::PostMessageA(control, WM_SYSCHAR, static_cast<WPARAM>(letter), 0x20000001);
}

std::string TextOf(HWND control) {
  // One extra byte takes the terminator, and the resize drops it: "Save" needs 5 bytes and ends as
  // 4.
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(control)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(control, text.data(), int(text.size()))));
  return text;
}

std::string ControlText(HWND window, int id) { return TextOf(::GetDlgItem(window, id)); }

bool Visible(HWND window, int id) { return ::IsWindowVisible(::GetDlgItem(window, id)) != FALSE; }

}  // namespace brisken::testing
