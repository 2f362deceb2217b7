/*
 * Shows the program's messages as system message boxes and keeps track of which windows count as
 * open. ShowMessage translates the request into a style, blocks until the user answers, and
 * translates the button id back. OpenWindow and CloseWindow only edit the set loaded_, and a name
 * without a window ends in a message instead.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "core/window_names.h"
#include "windows/message_box_ui.h"

namespace brisken::windows {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// Combines one modality, one button set and at most one icon. A task-modal yes/no question gives
// MB_TASKMODAL | MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND, which is 0x12024.
UINT StyleOf(const platform::MessageBox& box) {
  UINT style = box.system_modal ? MB_SYSTEMMODAL : MB_TASKMODAL;
  switch (box.buttons) {
    case MsgButtons::kOk:
      style |= MB_OK;
      break;
    case MsgButtons::kOkCancel:
      style |= MB_OKCANCEL;
      break;
    case MsgButtons::kYesNo:
      style |= MB_YESNO;
      break;
    case MsgButtons::kYesNoCancel:
      style |= MB_YESNOCANCEL;
      break;
    case MsgButtons::kRetryCancel:
      style |= MB_RETRYCANCEL;
      break;
    case MsgButtons::kAbortRetryIgnore:
      style |= MB_ABORTRETRYIGNORE;
      break;
  }
  switch (box.icon) {
    case MsgIcon::kNone:
      break;
    case MsgIcon::kCritical:
      style |= MB_ICONERROR;
      break;
    case MsgIcon::kQuestion:
      style |= MB_ICONQUESTION;
      break;
    case MsgIcon::kExclamation:
      style |= MB_ICONWARNING;
      break;
    case MsgIcon::kInformation:
      style |= MB_ICONINFORMATION;
      break;
  }
  return style | MB_SETFOREGROUND;
}

// IDOK has no case of its own and arrives through the default.
MsgAnswer AnswerOf(int id) {
  switch (id) {
    case IDCANCEL:
      return MsgAnswer::kCancel;
    case IDYES:
      return MsgAnswer::kYes;
    case IDNO:
      return MsgAnswer::kNo;
    case IDRETRY:
      return MsgAnswer::kRetry;
    case IDABORT:
      return MsgAnswer::kAbort;
    case IDIGNORE:
      return MsgAnswer::kIgnore;
    default:
      return MsgAnswer::kOk;
  }
}

}  // namespace

MsgAnswer MessageBoxUi::ShowMessage(const platform::MessageBox& box) {
  return AnswerOf(::MessageBoxA(nullptr, box.text.c_str(), box.title.c_str(), StyleOf(box)));
}

void MessageBoxUi::OpenWindow(const std::string& name) {
  if (name == kTransferWindow) {
    // loaded_ is a set, so opening the window twice still needs only one close.
    loaded_.insert(name);
    return;
  }
  ShowMessage({"The window " + name +
                   " cannot be opened: this version of Brisken for Windows has "
                   "no windows yet. Use the browser page or brisken-cli.",
               "Brisken", MsgButtons::kOk, MsgIcon::kExclamation, false});
}

void MessageBoxUi::CloseWindow(const std::string& name) {
  // The name is erased before the callback runs, so a callback that asks AnyWindowLoaded no longer
  // counts this window. Closing a name that is not loaded calls nothing.
  if (loaded_.erase(name) > 0 && on_window_closed) on_window_closed();
}

}  // namespace brisken::windows
