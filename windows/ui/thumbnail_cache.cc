#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/thumbnail_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/media/thumbnail_decoder.h"
#include "platform/file_probe.h"

namespace brisken::windows {

struct ThumbnailCache::Result {
  std::string path;
  Stamp stamp;
  Picture picture;
};

namespace {

void Free(ThumbnailCache::Picture& picture) {
  if (picture.bitmap != nullptr) ::DeleteObject(picture.bitmap);
  picture.bitmap = nullptr;
}

}  // namespace

ThumbnailCache::ThumbnailCache(HWND window, UINT ready_message, int cell_width, int cell_height,
                               int threads)
    : window_(window),
      ready_message_(ready_message),
      cell_width_(cell_width),
      cell_height_(cell_height) {
  if (threads <= 0) {
    threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  }
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ThumbnailCache::~ThumbnailCache() {
  Stop();
  for (auto& [path, entry] : entries_) Free(entry.picture);
}

void ThumbnailCache::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  MSG message;
  while (::PeekMessageW(&message, window_, ready_message_, ready_message_, PM_REMOVE)) {
    auto* result = reinterpret_cast<Result*>(message.lParam);
    Free(result->picture);
    delete result;
  }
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

ThumbnailCache::Picture ThumbnailCache::Decode(const std::string& path) const {
  Picture picture;
  picture.decoded_by = ::GetCurrentThreadId();
  media::Thumbnail thumbnail;
  if (!media::DecodeThumbnail(path, cell_width_, cell_height_, &thumbnail, &picture.error)) {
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
  picture.bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (picture.bitmap == nullptr) {
    picture.error = "Cannot show photo " + path + ": out of drawing memory";
    return picture;
  }
  auto* out = static_cast<uint8_t*>(bits);
  const uint8_t* in = thumbnail.rgb.data();
  const size_t pixels = static_cast<size_t>(thumbnail.width) * thumbnail.height;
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

void ThumbnailCache::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_.insert(job.path);
    lock.unlock();
    auto* result = new Result{job.path, job.stamp, Decode(job.path)};
    if (!::PostMessageW(window_, ready_message_, 0, reinterpret_cast<LPARAM>(result))) {
      Free(result->picture);
      delete result;
    }
    lock.lock();
    running_.erase(job.path);
  }
}

std::string ThumbnailCache::Deliver(LPARAM lparam) {
  std::unique_ptr<Result> result(reinterpret_cast<Result*>(lparam));
  auto known = entries_.find(result->path);
  if (known != entries_.end()) {
    Free(known->second.picture);
    known->second = Entry{result->stamp, result->picture};
  } else {
    entries_.emplace(result->path, Entry{result->stamp, result->picture});
    age_.push_back(result->path);
  }
  for (auto old = age_.begin(); entries_.size() > kCapacity && old != age_.end();) {
    if (wanted_.count(*old) != 0) {
      ++old;
      continue;
    }
    auto gone = entries_.find(*old);
    Free(gone->second.picture);
    entries_.erase(gone);
    old = age_.erase(old);
  }
  return result->path;
}

}  // namespace brisken::windows
