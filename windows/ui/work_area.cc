/*
 * Keeps a window inside its monitor's work area and leaves one that already fits untouched.
 */
#include "windows/ui/work_area.h"

#include <algorithm>

namespace brisken::windows::ui {

RECT WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

void FitToWorkArea(HWND window) {
  const RECT work = WorkAreaOf(window);
  RECT r;
  ::GetWindowRect(window, &r);
  const LONG width = std::min(r.right - r.left, work.right - work.left);
  const LONG height = std::min(r.bottom - r.top, work.bottom - work.top);
  // With an area from 0 to 1920, a window 400 wide at 1800 moves to 1520, its right edge on the
  // border.
  const LONG left = std::clamp(r.left, work.left, work.right - width);
  const LONG top = std::clamp(r.top, work.top, work.bottom - height);
  // Skips SetWindowPos, and the messages it would send, when nothing changes.
  if (left == r.left && top == r.top && width == r.right - r.left && height == r.bottom - r.top)
    return;
  ::SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace brisken::windows::ui
