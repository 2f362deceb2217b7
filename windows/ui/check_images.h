// The two check boxes of a list whose checks belong to a model: state image 1 unchecked, 2
// checked, drawn at the list's scale. A list view given it as its state images destroys it.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <commctrl.h>

namespace brisken::windows {

HIMAGELIST MakeCheckImages(HWND list);

}  // namespace brisken::windows
