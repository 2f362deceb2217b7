/*
 * Checks a window's size against a scaled limit, its place against the work area, and each visible
 * direct child against the client area. The expectations are not fatal, so one call can report
 * several misfits.
 */
#include "tests/windows/ui/window_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "windows/ui/window_scale.h"
#include "windows/ui/work_area.h"

namespace brisken::testing {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

std::string Caption(HWND window) {
  // Longer captions are cut to 127 characters, which matters only for the failure text.
  char text[128] = "";
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

bool IsScrollBar(HWND window) {
  char name[32] = "";
  ::GetClassNameA(window, name, sizeof name);
  return ::lstrcmpiA(name, "ScrollBar") == 0;
}

}  // namespace

void ExpectFitsScreen(HWND window) {
  SCOPED_TRACE("window \"" + Caption(window) + "\"");
  RECT r;
  ::GetWindowRect(window, &r);
  EXPECT_LE(r.right - r.left, windows::Scaled(window, kScreenWidth));
  EXPECT_LE(r.bottom - r.top, windows::Scaled(window, kScreenHeight));
  const RECT area = windows::ui::WorkAreaOf(window);
  EXPECT_GE(r.left, area.left);
  EXPECT_GE(r.top, area.top);
  EXPECT_LE(r.right, area.right);
  EXPECT_LE(r.bottom, area.bottom);

  RECT client;
  ::GetClientRect(window, &client);
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A size grip may hang over the corner by a pixel: it is the corner.
    const LONG_PTR style = ::GetWindowLongPtrA(child, GWL_STYLE);
    // Low style bits mean different things in each window class, so the size grip bit counts only
    // on a scroll bar.
    if (!::IsWindowVisible(child) || (IsScrollBar(child) && (style & SBS_SIZEGRIP) != 0)) continue;
    RECT c;
    ::GetWindowRect(child, &c);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&c), 2);
    // Both rectangles are now in client coordinates. Right and bottom are exclusive, so a child
    // ending at 400 fits a client area 400 wide.
    EXPECT_TRUE(c.left >= 0 && c.top >= 0 && c.right <= client.right && c.bottom <= client.bottom)
        << "control " << ::GetDlgCtrlID(child) << " \"" << Caption(child) << "\" at " << c.left
        << "," << c.top << "-" << c.right << "," << c.bottom << " of " << client.right << "x"
        << client.bottom;
  }
}

}  // namespace brisken::testing
