/*
 * Draws an unchecked and a checked system check box, each through a temporary bitmap, into a new
 * two-image list.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/check_images.h"

#include "windows/ui/window_scale.h"

namespace brisken::windows {

HIMAGELIST MakeCheckImages(HWND list) {
  const int size = Scaled(list, 16);
  HIMAGELIST images = ::ImageList_Create(size, size, ILC_COLOR32, 2, 0);
  HDC screen = ::GetDC(list);
  HDC dc = ::CreateCompatibleDC(screen);
  // The order fixes the numbers: image 0 is state image 1 (unchecked), image 1 is state image 2
  // (checked).
  for (UINT state : {0u, static_cast<UINT>(DFCS_CHECKED)}) {
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_WINDOW));
    // At size 16 the inset is 2, so the box spans 2 to 14.
    const int inset = size / 8;
    RECT box{inset, inset, size - inset, size - inset};
    ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | state);
    ::SelectObject(dc, old);
    ::ImageList_Add(images, bitmap, nullptr);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  ::ReleaseDC(list, screen);
  return images;
}

}  // namespace brisken::windows
