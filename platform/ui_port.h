// What the program's logic asks of a user interface: message boxes, and the named windows of the
// program (open, bring to the front, ask whether loaded, close). The desktop front end answers with
// real windows, the command line with console prompts, tests with a scripted fake.
#pragma once

#include <string>

namespace brisken::platform {

enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
enum class MsgIcon { kNone, kCritical, kQuestion, kExclamation, kInformation };
enum class MsgAnswer { kOk, kCancel, kYes, kNo, kRetry, kAbort, kIgnore };

struct MessageBox {
  std::string text;
  std::string title;
  MsgButtons buttons = MsgButtons::kOk;
  MsgIcon icon = MsgIcon::kNone;
  bool system_modal = false;
};

class UiPort {
 public:
  virtual ~UiPort() = default;

  // Shows the box and returns only after the user has answered it.
  virtual MsgAnswer ShowMessage(const MessageBox& box) = 0;

  // Loads the named window if needed, shows it modeless and brings it to the front.
  virtual void OpenWindow(const std::string& name) = 0;
  virtual void BringToFront(const std::string& name) = 0;
  virtual bool IsWindowLoaded(const std::string& name) = 0;
  // Closes and destroys the window; nothing happens when it is not loaded.
  virtual void CloseWindow(const std::string& name) = 0;
  virtual void SetWaitCursor(bool on) = 0;

  // The open-file dialog: one existing file, chosen under title with filter ("Caption|*.ext|...").
  // Returns its full path, or "" when the user cancels. A port without a dialog cancels.
  virtual std::string AskOpenFile(const std::string& title, const std::string& filter) {
    (void)title;
    (void)filter;
    return "";
  }
};

}  // namespace brisken::platform
