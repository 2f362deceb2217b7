/*
 * Saves a window as a 24-bit BMP by repainting it, copying its rectangle from the screen and
 * writing the pixel rows behind two headers. Because the source is the screen, whatever covers the
 * window is in the picture too.
 */
#include "tests/windows/ui/window_picture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brisken::testing {
namespace {

bool WriteBmp(const std::string& path, int width, int height, const std::vector<char>& rows) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up, as GetDIBits gives them
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rows.size());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                  std::fwrite(&info, sizeof info, 1, out) == 1 &&
                  std::fwrite(rows.data(), 1, rows.size(), out) == rows.size();
  // fclose comes first so that the file is closed even after a failed write; its own result counts
  // because buffered data may only reach the disk here.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

void SavePicture(HWND window, const std::string& name) {
  const char* dir = std::getenv("BRISKEN_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  ::SetForegroundWindow(window);
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Only paints run meanwhile: the picture may be taken in the middle of a model's notice.
  for (int round = 0; round < 10; ++round) {
    // Ten rounds with 20 ms of sleep give painting at least about 200 ms to settle.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::GdiFlush();
    ::Sleep(20);
  }
  RECT r;
  ::GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  // The old bitmap is selected back before GetDIBits, which requires that the bitmap is not
  // selected into a device context.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and gets 304.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<char> rows(stride * static_cast<size_t>(height));
  ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  // 144 dpi is 150 %, so 96 and 120 dpi give @1x, 144 and 192 give @2x.
  const std::string path = std::string(dir) + "\\" + name + (dpi >= 144 ? "@2x" : "@1x") + ".bmp";
  if (!WriteBmp(path, width, height, rows)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

}  // namespace brisken::testing
