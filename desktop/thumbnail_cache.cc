#include "desktop/thumbnail_cache.h"

#include <algorithm>
#include <cstring>

#include "core/media/thumbnail_decoder.h"
#include "platform/file_probe.h"

namespace brisken::desktop {
namespace {

ThumbnailCache::Picture Decode(const std::string& path, int cell_width, int cell_height) {
  ThumbnailCache::Picture picture;
  media::Thumbnail thumbnail;
  if (!media::DecodeThumbnail(path, cell_width, cell_height, &thumbnail, &picture.error)) {
    return picture;
  }
  QImage rgb(thumbnail.width, thumbnail.height, QImage::Format_RGB888);
  const size_t row_bytes = static_cast<size_t>(thumbnail.width) * 3;
  for (int y = 0; y < thumbnail.height; ++y) {
    std::memcpy(rgb.scanLine(y), &thumbnail.rgb[y * row_bytes], row_bytes);
  }
  // The format the window's backing store has, so that painting is a plain copy.
  picture.image = rgb.convertToFormat(QImage::Format_RGB32);
  return picture;
}

}  // namespace

ThumbnailCache::ThumbnailCache(int cell_width, int cell_height, int threads, QObject* parent)
    : QObject(parent), cell_width_(cell_width), cell_height_(cell_height) {
  if (threads <= 0) {
    threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  }
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ThumbnailCache::~ThumbnailCache() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // Results still on their way are queued events of this object; Qt drops them with it.
  for (std::thread& worker : workers_) worker.join();
}

ThumbnailCache::Stamp ThumbnailCache::StampOf(const std::string& path) {
  const auto stamp = platform::StampOf(path);
  if (!stamp) return {};
  return {stamp->size, stamp->mtime_ns};
}

void ThumbnailCache::Want(const std::vector<std::string>& now,
                          const std::vector<std::string>& ahead) {
  std::vector<Job> jobs;
  wanted_.clear();
  for (const auto* list : {&now, &ahead}) {
    for (const std::string& path : *list) {
      if (!wanted_.insert(path).second) continue;
      const Stamp stamp = StampOf(path);
      auto known = entries_.find(path);
      if (known != entries_.end() && known->second.stamp == stamp) continue;
      jobs.push_back({path, stamp});
    }
  }
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    for (Job& job : jobs) {
      if (running_.count(job.path) == 0) queue_.push_back(std::move(job));
    }
  }
  wake_.notify_all();
}

const ThumbnailCache::Picture* ThumbnailCache::Find(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second.picture;
}

void ThumbnailCache::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_.insert(job.path);
    lock.unlock();
    Picture picture = Decode(job.path, cell_width_, cell_height_);
    QMetaObject::invokeMethod(
        this,
        [this, path = job.path, stamp = job.stamp, picture = std::move(picture)] {
          Deliver(path, stamp, picture);
        },
        Qt::QueuedConnection);
    lock.lock();
    running_.erase(job.path);
  }
}

void ThumbnailCache::Deliver(const std::string& path, Stamp stamp, Picture picture) {
  auto [it, added] = entries_.insert_or_assign(path, Entry{stamp, std::move(picture)});
  (void)it;
  if (added) age_.push_back(path);
  for (auto old = age_.begin(); entries_.size() > kCapacity && old != age_.end();) {
    if (wanted_.count(*old) != 0) {
      ++old;
      continue;
    }
    entries_.erase(*old);
    old = age_.erase(old);
  }
  emit Ready(path);
}

}  // namespace brisken::desktop
