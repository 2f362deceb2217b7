// No window is wider or taller than the work area of the monitor it is on (the screen less the
// task bar), and none starts outside it.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::windows::ui {

// Shrinks the window to its monitor's work area where it is larger, and moves it inside.
void FitToWorkArea(HWND window);
// The work area of the monitor that holds most of the window.
RECT WorkAreaOf(HWND window);

}  // namespace brisken::windows::ui
