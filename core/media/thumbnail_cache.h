// The photo picker's thumbnails, decoded by worker threads so that a window never waits on a
// photo. The window says which photos it shows now and which it will likely show next; the workers
// take the ones on show first, then the ones ahead, and each result comes back to the UI thread.
// A thumbnail is kept for as long as its file keeps its size and modification time; at most
// kCapacity are kept, the oldest not on show going first.
//
// Picture is what the window draws (copyable; copies may share), made on a worker thread by make.
// post hands a function from a worker to the UI thread, which runs it there, or drops it once the
// window is gone; ready is then told, on the UI thread, which photo has its thumbnail. Every
// member but the constructor's functions is for the UI thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_probe.h"

namespace brisken::media {

template <typename Picture>
class ThumbnailCache {
 public:
  using Make = std::function<Picture(const std::string& path)>;
  using Post = std::function<void(std::function<void()> work)>;
  using Ready = std::function<void(const std::string& path)>;

  static constexpr size_t kCapacity = 128;

  // threads: at least one.
  ThumbnailCache(Make make, Post post, Ready ready, int threads)
      : make_(std::move(make)), post_(std::move(post)), ready_(std::move(ready)) {
    for (int i = 0; i < std::max(1, threads); ++i) workers_.emplace_back([this] { Work(); });
  }
  ~ThumbnailCache() { Stop(); }
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // Ends the workers once the photos they are decoding are done; nothing is decoded afterwards.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // The photos on show and, after them, the ones to decode ahead of time. Work queued earlier
  // that is in neither list is dropped; a photo whose file changed is decoded again.
  void Want(const std::vector<std::string>& now, const std::vector<std::string>& ahead) {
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

  // The thumbnail of path, or nullptr while it is not decoded.
  const Picture* Find(const std::string& path) const {
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second.picture;
  }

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

  static Stamp StampOf(const std::string& path) {
    const auto stamp = platform::StampOf(path);
    if (!stamp) return {};
    return {stamp->size, stamp->mtime_ns};
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      running_.insert(job.path);
      lock.unlock();
      Picture picture = make_(job.path);
      post_([this, job, picture] { Deliver(job.path, job.stamp, picture); });
      lock.lock();
      running_.erase(job.path);
    }
  }

  void Deliver(const std::string& path, Stamp stamp, const Picture& picture) {
    auto [it, added] = entries_.insert_or_assign(path, Entry{stamp, picture});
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
    ready_(path);
  }

  const Make make_;
  const Post post_;
  const Ready ready_;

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

}  // namespace brisken::media
