// The photo picker's thumbnails, decoded by worker threads so that the window never waits on a
// photo. The window says which photos it shows now and which it will likely show next; the workers
// take the ones on show first, then the ones ahead, and each result comes back to the GUI thread
// through Ready. A thumbnail is kept for as long as its file keeps its size and modification time.
#pragma once

#include <QImage>
#include <QObject>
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

namespace brisken::desktop {

class ThumbnailCache : public QObject {
  Q_OBJECT

 public:
  struct Picture {
    QImage image;       // null when the photo cannot be shown
    std::string error;  // then: why
  };

  // Thumbnails are fitted into cells of cell_width x cell_height pixels; threads 0: one per core,
  // at most four.
  ThumbnailCache(int cell_width, int cell_height, int threads = 0, QObject* parent = nullptr);
  ~ThumbnailCache() override;

  // The photos on show and, after them, the ones to decode ahead of time. Work queued earlier
  // that is in neither list is dropped; a photo whose file changed is decoded again.
  void Want(const std::vector<std::string>& now, const std::vector<std::string>& ahead);
  // The thumbnail of path, or nullptr while it is not decoded.
  const Picture* Find(const std::string& path) const;

  // Thumbnails kept at most; the oldest not on show go first.
  static constexpr size_t kCapacity = 128;

 signals:
  void Ready(const std::string& path);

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
  struct Entry {
    Stamp stamp;
    Picture picture;
  };

  static Stamp StampOf(const std::string& path);
  void Work();
  void Deliver(const std::string& path, Stamp stamp, Picture picture);

  const int cell_width_, cell_height_;

  // GUI thread only.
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

}  // namespace brisken::desktop
