// The photo picker's thumbnails for the Win32 window: core's ThumbnailCache (decoded by worker
// threads, the photos on show first, then the ones ahead) with each thumbnail as a 32-bit DIB. A
// result reaches the UI thread as ready_message posted to the window, whose handler passes its
// LPARAM to Run; ready is then told which photo has its thumbnail.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <memory>
#include <string>
#include <vector>

#include "core/media/thumbnail_cache.h"

namespace brisken::windows {

class ThumbnailCache {
 public:
  struct Picture {
    std::shared_ptr<void> bitmap;  // the HBITMAP, deleted with its last copy; empty when the
                                   // photo cannot be shown
    int width = 0;
    int height = 0;
    std::string error;     // then: why
    DWORD decoded_by = 0;  // the thread that decoded it
    HBITMAP handle() const { return static_cast<HBITMAP>(bitmap.get()); }
  };
  using Ready = std::function<void(const std::string& path)>;

  // Thumbnails are fitted into cells of cell_width x cell_height pixels; threads 0: one per core,
  // at most four.
  ThumbnailCache(HWND window, UINT ready_message, int cell_width, int cell_height, Ready ready,
                 int threads = 0);
  ~ThumbnailCache() { Stop(); }

  // Ends the workers and drops the results still on their way; call it while the window exists.
  void Stop();
  // Runs a result the window received as ready_message.
  static void Run(LPARAM result);

  // As media::ThumbnailCache::Want.
  void Want(const std::vector<std::string>& now, const std::vector<std::string>& ahead) {
    cache_.Want(now, ahead);
  }
  // The thumbnail of path, or nullptr while it is not decoded.
  const Picture* Find(const std::string& path) const { return cache_.Find(path); }

 private:
  const HWND window_;
  const UINT ready_message_;
  media::ThumbnailCache<Picture> cache_;
};

}  // namespace brisken::windows
