// The browser door's question "frmOrigin": may the page at an origin not on the allow-list use the
// agent? A window per origin being decided, answered with Allow, Deny (also Enter, Escape and the
// close box) or Always allow. Pages from the same origin that arrive while it is open wait for the
// same answer; the window is withdrawn once every page waiting for it has gone.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <memory>
#include <string>
#include <vector>

#include "bridge/origin_policy.h"

namespace brisken::windows::ui {

class OriginQuestions : public bridge::OriginPrompt {
 public:
  OriginQuestions() = default;
  // Takes down the windows still open (their callers have returned by then).
  ~OriginQuestions() override;
  OriginQuestions(const OriginQuestions&) = delete;
  OriginQuestions& operator=(const OriginQuestions&) = delete;

  // UI thread. Handles the thread's messages until the user answers, the page has gone
  // (kWithdrawn) or the program is quitting (kWithdrawn, WM_QUIT left queued for the outer loop).
  bridge::OriginAnswer AskOrigin(const std::string& origin,
                                 const std::function<bool()>& page_waiting) override;

  // The window asking about origin, or nullptr.
  HWND Window(const std::string& origin) const;

 private:
  struct Question;
  std::shared_ptr<Question> Find(const std::string& origin) const;
  std::shared_ptr<Question> Open(const std::string& origin);
  void Forget(const std::shared_ptr<Question>& question);

  std::vector<std::shared_ptr<Question>> open_;
};

}  // namespace brisken::windows::ui
