// Sizes for the pickers' windows: pixels at the window's dots per inch, and a window kept inside
// the work area of its monitor.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::windows {

// The window's dots per inch (96 at 100 %).
int DpiOf(HWND window);
// pixels_at_96 at the window's scale.
int Scaled(HWND window, int pixels_at_96);
// The work area of the monitor that holds most of the window.
RECT WorkAreaOf(HWND window);
// Shrinks the window, frame included, to its monitor's work area and moves it inside.
void FitToWorkArea(HWND window);

}  // namespace brisken::windows
