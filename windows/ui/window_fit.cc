/*
 * Measures a window's scale and its monitor's work area, and uses the latter to shrink and move
 * the window.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/window_fit.h"

#include <algorithm>

namespace brisken::windows {

int DpiOf(HWND window) {
  // GetDpiForWindow exists from Windows 10 on; earlier, every window has the system's.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once at run time, so that the program still starts where user32 lacks the function.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi != nullptr) {
    const UINT dpi = get_dpi(window);
    // Zero means the handle was not valid; the system's value below then serves.
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

// At 144 dots per inch, 10 becomes 10 * 144 / 96 = 15; MulDiv rounds to the nearest.
int Scaled(HWND window, int pixels_at_96) { return ::MulDiv(pixels_at_96, DpiOf(window), 96); }

RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    RECT all{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &all, 0);
    return all;
  }
  return monitor.rcWork;
}

void FitToWorkArea(HWND window) {
  const RECT area = WorkAreaOf(window);
  RECT r;
  ::GetWindowRect(window, &r);
  const int width = std::min<int>(r.right - r.left, area.right - area.left);
  const int height = std::min<int>(r.bottom - r.top, area.bottom - area.top);
  // The size is cut first so that the upper bound never falls below the lower, as std::clamp
  // requires: 2000 wide in an area from 0 to 1920 becomes 1920, and left can only be 0.
  const int left = std::clamp<int>(r.left, area.left, area.right - width);
  const int top = std::clamp<int>(r.top, area.top, area.bottom - height);
  ::SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace brisken::windows
