// The browser door's question: answered by its buttons and by keyboard, shared by the pages of one
// origin, and withdrawn once every page waiting for it has gone.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <functional>

#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/window_picture.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/origin_window.h"
#include "windows/ui/work_area.h"

namespace brisken::testing {
namespace {

using bridge::OriginAnswer;
using windows::ui::OriginQuestions;

// Asks questions through OriginQuestions and answers them from handlers that run while AskOrigin
// is still waiting. The function passed to AskOrigin tells whether its page still waits, so a test
// makes a page go away by turning a flag false. A second page is a call to AskOrigin made from
// inside the first one's handler, so the inner call returns before the outer. Counts of visible
// windows show that pages share one window and that none is left behind.
constexpr char kCaption[] = "Brisken";
constexpr char kOrigin[] = "https://claims.example.com";

// Looks only at this thread's top-level windows, so another program's window of the same title
// doesn't count. The callback can't capture, being a plain function pointer, so the caption and
// the count travel through the LPARAM.
int VisibleWindowsTitled(const std::string& caption) {
  std::pair<const std::string*, int> count{&caption, 0};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM l) -> BOOL {
        auto* c = reinterpret_cast<std::pair<const std::string*, int>*>(l);
        if (::IsWindowVisible(window) && TextOf(window) == *c->first) ++c->second;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.second;
}

void ExpectInsideWorkArea(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  const RECT area = windows::ui::WorkAreaOf(window);
  EXPECT_GE(r.left, area.left);
  EXPECT_GE(r.top, area.top);
  EXPECT_LE(r.right, area.right);
  EXPECT_LE(r.bottom, area.bottom);
}

// Every control lies inside the window's client area: nothing is cut off.
void ExpectControlsInside(HWND window) {
  // Client coordinates start at 0, 0, so right and bottom are the width and height; each control's
  // screen rectangle is mapped to them first.
  RECT client;
  ::GetClientRect(window, &client);
  for (int id : {IDC_lblQuestion, IDC_cmdAllow, IDC_cmdDeny, IDC_cmdAlways}) {
    RECT r;
    ::GetWindowRect(::GetDlgItem(window, id), &r);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_LE(r.right, client.right) << "control " << id;
    EXPECT_LE(r.bottom, client.bottom) << "control " << id;
  }
}

TEST(OriginWindowTest, EachButtonAndKeyGivesItsAnswer) {
  const struct {
    const char* what;
    // Keys go to the control that has the focus at that moment, so those cases also check where
    // the window puts it.
    std::function<void(HWND)> act;
    OriginAnswer answer;
  } cases[] = {
      {"Allow", [](HWND w) { Click(w, IDC_cmdAllow); }, OriginAnswer::kAllow},
      {"Deny", [](HWND w) { Click(w, IDC_cmdDeny); }, OriginAnswer::kDeny},
      {"Always allow", [](HWND w) { Click(w, IDC_cmdAlways); }, OriginAnswer::kAlwaysAllow},
      {"Enter", [](HWND) { PressKey(::GetFocus(), VK_RETURN); }, OriginAnswer::kDeny},
      {"Escape", [](HWND) { PressKey(::GetFocus(), VK_ESCAPE); }, OriginAnswer::kDeny},
      {"Alt+A", [](HWND) { PressAlt(::GetFocus(), 'a'); }, OriginAnswer::kAllow},
      {"Alt+W", [](HWND) { PressAlt(::GetFocus(), 'w'); }, OriginAnswer::kAlwaysAllow},
      {"close box", [](HWND w) { ::PostMessageA(w, WM_CLOSE, 0, 0); }, OriginAnswer::kDeny},
  };
  // One object serves all cases: after "Always allow" the next case must still bring up a window,
  // so the answer isn't remembered here.
  OriginQuestions prompt;
  bool first = true;
  for (const auto& c : cases) {
    HWND shown = nullptr;
    WhenShown(kCaption, [&](HWND window) {
      shown = window;
      EXPECT_EQ(prompt.Window(kOrigin), window);
      if (first) {
        EXPECT_NE(ControlText(window, IDC_lblQuestion).find(kOrigin), std::string::npos);
        EXPECT_EQ(ControlText(window, IDC_cmdAlways), "Al&ways allow");
        ExpectInsideWorkArea(window);
        ExpectControlsInside(window);
        SavePicture(window, "origin-question");
        first = false;
      }
      c.act(window);
    });
    EXPECT_EQ(prompt.AskOrigin(kOrigin, [] { return true; }), c.answer) << c.what;
    EXPECT_NE(shown, nullptr) << c.what;
    EXPECT_EQ(VisibleWindowsTitled(kCaption), 0) << c.what;
    EXPECT_EQ(prompt.Window(kOrigin), nullptr) << c.what;
  }
  // The handlers refer to locals of the test, so none may stay registered after it.
  ForgetWhenShown();
}

// An origin too long for the question's lines makes the window taller, not the text cut off.
TEST(OriginWindowTest, ALongOriginIsShownWhole) {
  // 8 + 180 + 12 = 200 characters without a space to break at.
  const std::string origin = "https://" + std::string(180, 'a') + ".example.com";
  OriginQuestions prompt;
  WhenShown(kCaption, [&](HWND window) {
    ExpectControlsInside(window);
    RECT label;
    ::GetClientRect(::GetDlgItem(window, IDC_lblQuestion), &label);
    // A fresh device context has the system font; measuring without the window's own would give a
    // wrong height.
    HDC dc = ::GetDC(window);
    ::SelectObject(dc, HGDIOBJ(::SendMessageA(window, WM_GETFONT, 0, 0)));
    // The label's width is fixed and the height starts at 0; DT_CALCRECT draws nothing and sets
    // bottom to the height the text needs.
    RECT needed{0, 0, label.right, 0};
    const std::string text = ControlText(window, IDC_lblQuestion);
    ::DrawTextA(dc, text.c_str(), int(text.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    ::ReleaseDC(window, dc);
    EXPECT_GE(label.bottom, needed.bottom);
    Click(window, IDC_cmdDeny);
  });
  EXPECT_EQ(prompt.AskOrigin(origin, [] { return true; }), OriginAnswer::kDeny);
  ForgetWhenShown();
}

TEST(OriginWindowTest, PagesOfOneOriginWaitForOneQuestion) {
  OriginQuestions prompt;
  // Starts as an answer the test doesn't expect, so it passes only if the inner call sets it.
  OriginAnswer second = OriginAnswer::kWithdrawn;
  int windows_shown = 0;
  WhenShown(kCaption, [&](HWND window) {
    // A second page of the origin, spelled as another browser may, arrives meanwhile.
    WhenShown(kCaption, [&](HWND same) {
      windows_shown = VisibleWindowsTitled(kCaption);
      EXPECT_EQ(same, window);
      Click(same, IDC_cmdAlways);
    });
    // Case and the final slash don't make another origin. This call waits inside the first one's
    // handler, so the handler that clicks had to be registered before it; that one click answers
    // both calls.
    second = prompt.AskOrigin("HTTPS://Claims.Example.com/", [] { return true; });
  });
  EXPECT_EQ(prompt.AskOrigin(kOrigin, [] { return true; }), OriginAnswer::kAlwaysAllow);
  EXPECT_EQ(second, OriginAnswer::kAlwaysAllow);
  EXPECT_EQ(windows_shown, 1);
  EXPECT_EQ(VisibleWindowsTitled(kCaption), 0);
  ForgetWhenShown();
}

TEST(OriginWindowTest, AQuestionIsWithdrawnOnceEveryPageWaitingForItHasGone) {
  OriginQuestions prompt;
  // One page goes: its question goes with it.
  bool waiting = true;
  // Nothing is clicked: the wait must end by itself once the page's function gives false.
  WhenShown(kCaption, [&](HWND) { waiting = false; });
  EXPECT_EQ(prompt.AskOrigin(kOrigin, [&] { return waiting; }), OriginAnswer::kWithdrawn);
  EXPECT_EQ(VisibleWindowsTitled(kCaption), 0);
  EXPECT_EQ(prompt.Window(kOrigin), nullptr);

  // Of two pages, the later goes first: the question stays for the other, which gets the answer.
  OriginAnswer later = OriginAnswer::kAllow;
  bool later_waiting = true;
  HWND left_open = nullptr;
  WhenShown(kCaption, [&](HWND window) {
    WhenShown(kCaption, [&](HWND) { later_waiting = false; });
    later = prompt.AskOrigin(kOrigin, [&] { return later_waiting; });
    // Looked up before the click, which closes the window.
    left_open = FindWindowTitled(kCaption);
    Click(window, IDC_cmdAllow);
  });
  EXPECT_EQ(prompt.AskOrigin(kOrigin, [] { return true; }), OriginAnswer::kAllow);
  EXPECT_EQ(later, OriginAnswer::kWithdrawn);
  EXPECT_NE(left_open, nullptr);

  // The earlier goes first: the question stays until the later has gone too.
  bool earlier_waiting = true;
  later_waiting = true;
  bool stayed = false;
  // The second handler runs inside the later page's call and ends the earlier page's wait; the
  // third runs only if the window is still shown after that, and then ends the later one's. The
  // earlier call returns last, as the later is nested in it.
  WhenShown(kCaption, [&](HWND) {
    WhenShown(kCaption, [&](HWND) {
      earlier_waiting = false;
      WhenShown(kCaption, [&](HWND) {
        stayed = true;
        later_waiting = false;
      });
    });
    later = prompt.AskOrigin(kOrigin, [&] { return later_waiting; });
  });
  EXPECT_EQ(prompt.AskOrigin(kOrigin, [&] { return earlier_waiting; }), OriginAnswer::kWithdrawn);
  EXPECT_EQ(later, OriginAnswer::kWithdrawn);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(VisibleWindowsTitled(kCaption), 0);
  EXPECT_EQ(prompt.Window(kOrigin), nullptr);
  ForgetWhenShown();
}

}  // namespace
}  // namespace brisken::testing
