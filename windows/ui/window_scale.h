// Sizes in pixels at a window's dots per inch.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::windows {

// The window's dots per inch (96 at 100 %).
int DpiOf(HWND window);
// pixels_at_96 at the window's scale.
int Scaled(HWND window, int pixels_at_96);

}  // namespace brisken::windows
