// The smallest screen the windows are made for: 1280 × 800 at 100 %, 2560 × 1600 at 200 %.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::testing {

// The window fits that screen at its own scale, lies inside its monitor's work area, and shows
// each of its visible controls whole: it was not cut to fit a smaller screen.
void ExpectFitsScreen(HWND window);

}  // namespace brisken::testing
