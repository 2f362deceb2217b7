/*
 * Translates a platform-neutral message box into MessageBoxA's flags and the returned id back into
 * an answer. ShowMessageBox joins the two translations and blocks until the box is gone. A new
 * button set, icon or answer in the platform's enums needs its case in the matching switch here.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/message_boxes.h"

namespace brisken::windows::ui {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

UINT MessageBoxStyle(const platform::MessageBox& box) {
  // MB_TASKMODAL also disables the thread's top-level windows when the owner is nullptr, where
  // plain application-modal boxes would leave them usable.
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

MsgAnswer MessageBoxAnswer(int id) {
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
    // IDOK arrives here, and so does any id without a case, including the 0 MessageBoxA returns
    // when it fails.
    default:
      return MsgAnswer::kOk;
  }
}

MsgAnswer ShowMessageBox(HWND owner, const platform::MessageBox& box) {
  return MessageBoxAnswer(
      ::MessageBoxA(owner, box.text.c_str(), box.title.c_str(), MessageBoxStyle(box)));
}

}  // namespace brisken::windows::ui
