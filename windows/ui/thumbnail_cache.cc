/*
 * Decodes photos to bitmaps on worker threads and carries each result to the window's thread. A
 * finished result is a heap-allocated Work whose pointer travels as the LPARAM of a posted
 * message. Whoever takes that message owns the Work: Run executes and frees it, and Stop frees
 * those still queued.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/thumbnail_cache.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "core/media/thumbnail_decoder.h"

namespace brisken::windows {
namespace {

using Work = std::function<void()>;

// On failure the picture comes back with error set, no bitmap and a size of 0 x 0.
ThumbnailCache::Picture Decode(const std::string& path, int cell_width, int cell_height) {
  ThumbnailCache::Picture picture;
  picture.decoded_by = ::GetCurrentThreadId();
  media::Thumbnail thumbnail;
  if (!media::DecodeThumbnail(path, cell_width, cell_height, &thumbnail, &picture.error)) {
    return picture;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = thumbnail.width;
  info.bmiHeader.biHeight = -thumbnail.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    picture.error = "Cannot show photo " + path + ": out of drawing memory";
    return picture;
  }
  // Owned from here on, so the bitmap is deleted with the picture's last copy.
  picture.bitmap.reset(bitmap, [](void* b) { ::DeleteObject(static_cast<HBITMAP>(b)); });
  auto* out = static_cast<uint8_t*>(bits);
  const uint8_t* in = thumbnail.rgb.data();
  const size_t pixels = static_cast<size_t>(thumbnail.width) * thumbnail.height;
  // Swaps RGB to the DIB's blue-first order: 10, 20, 30 becomes 30, 20, 10, 0. Rows of 32-bit
  // pixels need no padding, so one loop covers the whole image.
  for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0;
  }
  picture.width = thumbnail.width;
  picture.height = thumbnail.height;
  return picture;
}

// hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 16 cores give
// 4.
int ThreadsFor(int threads) {
  return threads > 0 ? threads
                     : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
}

}  // namespace

ThumbnailCache::ThumbnailCache(HWND window, UINT ready_message, int cell_width, int cell_height,
                               Ready ready, int threads)
    : window_(window),
      ready_message_(ready_message),
      cache_([cell_width, cell_height](
                 const std::string& path) { return Decode(path, cell_width, cell_height); },
             [window, ready_message](Work work) {
               auto* posted = new Work(std::move(work));
               // A failed post leaves nobody to receive the pointer, so it is freed here.
               if (!::PostMessageW(window, ready_message, 0, reinterpret_cast<LPARAM>(posted)))
                 delete posted;
             },
             std::move(ready), ThreadsFor(threads)) {}

void ThumbnailCache::Stop() {
  // Comes before the drain, because a result posted after it would stay in the queue unfreed.
  cache_.Stop();
  MSG message;
  while (::PeekMessageW(&message, window_, ready_message_, ready_message_, PM_REMOVE))
    delete reinterpret_cast<Work*>(message.lParam);
}

// Takes ownership, so each LPARAM may be run only once.
void ThumbnailCache::Run(LPARAM result) {
  std::unique_ptr<Work> work(reinterpret_cast<Work*>(result));
  (*work)();
}

}  // namespace brisken::windows
