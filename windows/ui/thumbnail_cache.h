// The photo picker's thumbnails, decoded by worker threads (core's DecodeThumbnail) so that the
// window never waits on a photo. The window says which photos it shows now and which it will likely
// show next; the workers take the ones on show first, then the ones ahead, and post each result to
// the window as ready_message, whose handler hands it to Deliver on the UI thread. A thumbnail is
// kept for as long as its file keeps its size and modification time; at most kCapacity are kept,
// the oldest not on show going first.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brisken::windows {

class ThumbnailCache {
 public:
  struct Picture {
    HBITMAP bitmap = nullptr;  // a 32-bit top-down DIB; nullptr when the photo cannot be shown
    int width = 0;
    int height = 0;
    std::string error;     // then: why
    DWORD decoded_by = 0;  // the thread that decoded it
  };

  static constexpr size_t kCapacity = 128;

  // Thumbnails are fitted into cells of cell_width x cell_height pixels; threads 0: one per core,
  // at most four. Results go to window as ready_message (LPARAM: the result for Deliver).
  ThumbnailCache(HWND window, UINT ready_message, int cell_width, int cell_height, int threads = 0);
  // Stop() first, while the window still exists.
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // Ends the workers and frees the results still on their way to the window.
  void Stop();

  // The photos on show and, after them, the ones to decode ahead of time. Work queued earlier
  // that is in neither list is dropped; a photo whose file changed is decoded again.
  void Want(const std::vector<std::string>& now, const std::vector<std::string>& ahead);
  // Takes a result the window received; returns the photo's path.
  std::string Deliver(LPARAM result);
  // The thumbnail of path, or nullptr while it is not decoded.
  const Picture* Find(const std::string& path) const;

 private:
  struct Stamp {
    int64_t size = -1;
    int64_t mtime_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Job {
    std::string path;
    Stamp stamp;
  };
  struct Result;
  struct Entry {
    Stamp stamp;
    Picture picture;
  };

  static Stamp StampOf(const std::string& path);
  void Work();
  Picture Decode(const std::string& path) const;

  const HWND window_;
  const UINT ready_message_;
  const int cell_width_, cell_height_;

  // UI thread only.
  std::map<std::string, Entry> entries_;
  std::list<std::string> age_;    // paths of entries_, oldest first
  std::set<std::string> wanted_;  // the paths of the last Want, never evicted

  // Shared with the workers.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::set<std::string> running_;  // being decoded
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace brisken::windows
