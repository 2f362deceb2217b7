/*
 * Asks the user about an origin and holds the caller in a message loop of its own until there is
 * an answer, its page has gone or the program quits. AskOrigin finds or opens the shared Question,
 * the window writes the answer into it, and the waiting loops notice it there. Since those loops
 * handle messages, a second AskOrigin can start inside the first and returns before it. The lists
 * are used without locks, on the UI thread.
 */
#include "windows/ui/origin_window.h"

#include <algorithm>
#include <optional>

#include "bridge/origin_question.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/dialog_window.h"
#include "windows/ui/message_pump.h"

namespace brisken::windows::ui {

using bridge::OriginAnswer;

namespace {

// How often a waiting question looks whether its pages are still there.
constexpr DWORD kPageWatchMs = 250;

// Knows nothing of the callers waiting: it reports one answer through answered_ and then goes
// away.
class OriginWindow : public DialogWindow {
 public:
  OriginWindow(std::string origin, std::function<void(OriginAnswer)> answered)
      : origin_(std::move(origin)), answered_(std::move(answered)) {}
  ~OriginWindow() override {
    if (icon_ != nullptr) ::DestroyIcon(icon_);
  }

 private:
  void OnInit() override {
    ::SetWindowTextA(hwnd(), bridge::kOriginQuestionCaption);
    SetText(IDC_lblQuestion, bridge::OriginQuestion(origin_));
    SetText(IDC_cmdAllow, bridge::kAllowCaption);
    SetText(IDC_cmdDeny, bridge::kDenyCaption);
    SetText(IDC_cmdAlways, bridge::kAlwaysAllowCaption);
    // The system's question mark, drawn for this window's scale.
    const RECT icon_rect = DialogRect(0, 0, 21, 20);
    icon_ = static_cast<HICON>(
        ::LoadImageA(nullptr, IDI_QUESTION, IMAGE_ICON, icon_rect.right, icon_rect.bottom, 0));
    ::SendDlgItemMessageA(hwnd(), IDC_imgQuestion, STM_SETICON, WPARAM(icon_), 0);
    // Comes after the label's text is set, because it measures that text.
    FitQuestion();
    ::SetFocus(Control(IDC_cmdDeny));
  }

  // A long origin wraps onto more lines: the label and the window grow, the buttons move down.
  void FitQuestion() {
    HWND label = Control(IDC_lblQuestion);
    const RECT shown = ControlRect(IDC_lblQuestion);
    // The width is fixed to the label's own, so DT_CALCRECT wraps the text and grows the height.
    RECT needed{0, 0, shown.right - shown.left, 0};
    HDC dc = ::GetDC(label);
    // A fresh device context carries the system font; measuring needs the label's, and the old one
    // is put back before the release.
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageA(label, WM_GETFONT, 0, 0)));
    const std::string text = Text(IDC_lblQuestion);
    ::DrawTextA(dc, text.c_str(), int(text.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    // A label 26 pixels high whose text needs 39 gives 13: the label grows by that much, and
    // CloseUp gets -13 to make room instead of closing it.
    const LONG extra = needed.bottom - (shown.bottom - shown.top);
    if (extra <= 0) return;
    ::SetWindowPos(label, nullptr, 0, 0, shown.right - shown.left, needed.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CloseUp({IDC_cmdAllow, IDC_cmdDeny, IDC_cmdAlways}, -extra);
  }

  void OnCommand(int id, int code) override {
    (void)code;
    OriginAnswer answer;
    if (id == IDC_cmdAllow) {
      answer = OriginAnswer::kAllow;
    } else if (id == IDC_cmdAlways) {
      answer = OriginAnswer::kAlwaysAllow;
    } else if (id == IDC_cmdDeny || id == IDCANCEL) {
      answer = OriginAnswer::kDeny;  // Escape and the close box deny too
    } else {
      return;
    }
    // The window outlives the answer for a moment, and a second click in that time must not change
    // it.
    if (closing()) return;
    answered_(answer);
    DestroyLater();
  }

  std::string origin_;
  std::function<void(OriginAnswer)> answered_;
  HICON icon_ = nullptr;
};

}  // namespace

// Shared by open_ and by the callers inside AskOrigin, so it survives being forgotten while a
// caller still reads it. The window's callbacks hold weak pointers and do nothing once it is gone.
struct OriginQuestions::Question {
  std::string origin;
  HWND window = nullptr;
  std::optional<OriginAnswer> answer;
  // These point at the callers' own arguments, so a caller must take its entry out before it
  // returns.
  std::vector<const std::function<bool()>*> pages;  // the callers waiting, innermost last
};

OriginQuestions::~OriginQuestions() {
  for (const std::shared_ptr<Question>& question : open_)
    if (question->window != nullptr) ::DestroyWindow(question->window);
}

HWND OriginQuestions::Window(const std::string& origin) const {
  const std::shared_ptr<Question> question = Find(origin);
  // An answered question no longer counts, even if its window is still on its way out.
  return question != nullptr && !question->answer ? question->window : nullptr;
}

std::shared_ptr<OriginQuestions::Question> OriginQuestions::Find(const std::string& origin) const {
  for (const std::shared_ptr<Question>& question : open_)
    if (bridge::SameOrigin(question->origin, origin)) return question;
  return nullptr;
}

std::shared_ptr<OriginQuestions::Question> OriginQuestions::Open(const std::string& origin) {
  auto question = std::make_shared<Question>();
  question->origin = origin;
  std::weak_ptr<Question> weak = question;
  auto* window = new OriginWindow(origin, [weak](OriginAnswer answer) {
    if (auto asked = weak.lock()) asked->answer = answer;
  });
  window->on_destroyed = [weak] {
    if (auto asked = weak.lock()) asked->window = nullptr;
  };
  question->window = window->CreateModeless(IDD_frmOrigin, nullptr);
  // The question joins open_ only after its window exists, so a failure leaves nothing behind to
  // be found.
  if (question->window == nullptr) return nullptr;
  ::ShowWindow(question->window, SW_SHOW);
  ::SetForegroundWindow(question->window);
  open_.push_back(question);
  return question;
}

void OriginQuestions::Forget(const std::shared_ptr<Question>& question) {
  std::erase(open_, question);
}

OriginAnswer OriginQuestions::AskOrigin(const std::string& origin,
                                        const std::function<bool()>& page_waiting) {
  // May find a question already answered whose outer callers have not returned yet; the loop below
  // is then skipped and the same answer returned at once.
  std::shared_ptr<Question> question = Find(origin);
  if (question == nullptr) question = Open(origin);
  if (question == nullptr) return OriginAnswer::kDeny;  // the window cannot be made: nobody asked
  question->pages.push_back(&page_waiting);
  bool quitting = false;
  // The wait ends with any message or after 250 ms, so a page that leaves silently is noticed too.
  while (!question->answer && !quitting && page_waiting()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kPageWatchMs, QS_ALLINPUT);
    quitting = !PumpWaitingMessages();
  }
  std::erase(question->pages, &page_waiting);
  if (question->answer) {
    // The last caller out forgets the question. With two pages waiting, the inner call returns
    // first and leaves the outer entry, so the question stays until the outer call returns.
    if (question->pages.empty()) Forget(question);
    return *question->answer;
  }
  // This page has gone. The question stays while another page still waits for it.
  const bool wanted = !quitting && std::any_of(question->pages.begin(), question->pages.end(),
                                               [](const auto* waiting) { return (*waiting)(); });
  // An outer caller whose page has gone as well still holds the question; when its turn comes, the
  // window is already null and forgetting again removes nothing.
  if (!wanted) {
    if (question->window != nullptr) ::DestroyWindow(question->window);
    Forget(question);
  }
  return OriginAnswer::kWithdrawn;
}

}  // namespace brisken::windows::ui
