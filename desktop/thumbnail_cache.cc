#include "desktop/thumbnail_cache.h"

#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <thread>

#include "core/media/thumbnail_decoder.h"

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

int ThreadsFor(int threads) {
  return threads > 0 ? threads
                     : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
}

}  // namespace

ThumbnailCache::ThumbnailCache(int cell_width, int cell_height, int threads, QObject* parent)
    : QObject(parent),
      cache_([cell_width, cell_height](
                 const std::string& path) { return Decode(path, cell_width, cell_height); },
             // Results still on their way when this object goes are queued calls of it: Qt
             // drops them with it.
             [this](std::function<void()> work) {
               QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
             },
             [this](const std::string& path) { emit Ready(path); }, ThreadsFor(threads)) {}

ThumbnailCache::~ThumbnailCache() { cache_.Stop(); }

}  // namespace brisken::desktop
