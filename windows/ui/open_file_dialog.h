// The open-file dialog of the page's commands: one existing file, chosen with the page's filter.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <string>

namespace brisken::windows::ui {

// "Caption|*.ext|Caption|*.a;*.b" as the dialog takes it: NUL after each part and one more at the
// end. A caption without its pattern is offered with "*.*"; an empty filter gives "".
std::string DialogFilter(const std::string& filter);

// The full path of the file chosen under title, or "" when the user cancels.
std::string AskOpenFileName(HWND owner, const std::string& title, const std::string& filter);

}  // namespace brisken::windows::ui
