// The UI thread's handling of one message: keyboard messages of a modeless dialog go to that
// dialog, everything else is translated and dispatched. Every message loop of the program uses it.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::windows::ui {

void HandleMessage(MSG& msg);

// Handles every message waiting; false when WM_QUIT was among them (it is posted again, so that
// the outer loop still sees it).
bool PumpWaitingMessages();

}  // namespace brisken::windows::ui
