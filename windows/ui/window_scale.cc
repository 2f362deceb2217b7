#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/window_scale.h"

namespace brisken::windows {

int DpiOf(HWND window) {
  // GetDpiForWindow exists from Windows 10 on; earlier, every window has the system's.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi != nullptr) {
    const UINT dpi = get_dpi(window);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

int Scaled(HWND window, int pixels_at_96) { return ::MulDiv(pixels_at_96, DpiOf(window), 96); }

}  // namespace brisken::windows
