// Pictures of the windows for the documentation: when $BRISKEN_SCREENSHOT_DIR is set, the window
// as it is on the screen is saved there as NAME@1x.bmp or NAME@2x.bmp, after the screen's scale.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <string>

namespace brisken::testing {

void SavePicture(HWND window, const std::string& name);

}  // namespace brisken::testing
