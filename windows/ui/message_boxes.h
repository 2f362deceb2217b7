// The program's message boxes: MessageBoxA with the title, icon and buttons the box asks for.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include "platform/ui_port.h"

namespace brisken::windows::ui {

// MB_ flags of box: its buttons, its icon, task- or system-modal, brought to the foreground.
UINT MessageBoxStyle(const platform::MessageBox& box);
// The answer for the id MessageBoxA returned.
platform::MsgAnswer MessageBoxAnswer(int id);

// Shows box over owner (may be nullptr) and returns the user's answer.
platform::MsgAnswer ShowMessageBox(HWND owner, const platform::MessageBox& box);

}  // namespace brisken::windows::ui
