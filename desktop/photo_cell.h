// One thumbnail cell of the photo picker ("img" with its index): the picture drawn at the size the
// model fitted it to, from the cell's top-left corner, with its red selection frame ("RedBorder")
// around it. While the thumbnail is being decoded the cell shows a grey placeholder; a photo that
// cannot be shown says why in its place. A click, or Space when the cell has the focus, is handed
// on as Clicked.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "core/media/photo_picker.h"
#include "desktop/thumbnail_cache.h"

namespace brisken::desktop {

class PhotoCell : public QWidget {
  Q_OBJECT

 public:
  // Room around the picture for the frame.
  static constexpr int kMargin = 4;

  PhotoCell(int index, QWidget* parent);

  // Shows what the slot says; picture is its thumbnail, or nullptr while it is being decoded.
  void Show(const media::PhotoSlot& slot, const ThumbnailCache::Picture* picture);

  bool has_picture() const { return !image_.isNull(); }
  // Why the photo cannot be shown; empty when it can (or is still being decoded).
  const QString& error_text() const { return error_; }
  // The last paint drew the thumbnail or the reason there is none: the cell is finished.
  bool painted() const { return painted_; }

  QSize sizeHint() const override;

 signals:
  void Clicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect PictureRect() const;

  int index_;
  QWidget* frame_;
  QSize fitted_;  // the picture's size in the cell; empty when the model could not read it
  QImage image_;
  QString error_;
  bool painted_ = false;
};

}  // namespace brisken::desktop
