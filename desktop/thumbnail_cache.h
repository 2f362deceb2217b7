// The photo picker's thumbnails for the Qt window: core's ThumbnailCache (decoded by worker
// threads, the photos on show first, then the ones ahead) with each thumbnail as a QImage, and
// Ready emitted on the GUI thread when one has arrived.
#pragma once

#include <QImage>
#include <QObject>
#include <string>
#include <vector>

#include "core/media/thumbnail_cache.h"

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

  // As media::ThumbnailCache::Want.
  void Want(const std::vector<std::string>& now, const std::vector<std::string>& ahead) {
    cache_.Want(now, ahead);
  }
  // The thumbnail of path, or nullptr while it is not decoded.
  const Picture* Find(const std::string& path) const { return cache_.Find(path); }

  static constexpr size_t kCapacity = media::ThumbnailCache<Picture>::kCapacity;

 signals:
  void Ready(const std::string& path);

 private:
  media::ThumbnailCache<Picture> cache_;
};

}  // namespace brisken::desktop
