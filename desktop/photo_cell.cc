/*
 * Draws one slot of the photo grid and reports clicks on it by index. Show copies the slot's state
 * and thumbnail into the cell and schedules a repaint; paintEvent then draws the picture, the
 * error text or the placeholder. The selection outline is a child widget, so it lies above
 * whatever the cell paints.
 */
#include "desktop/photo_cell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "desktop/qt_text.h"

namespace brisken::desktop {
namespace {

using media::PhotoPicker;

// The red outline around a selected picture. It lies over the cell and lets clicks through.
class SelectionFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPen pen(Qt::red);
    // With kMargin 4 the pen is 3 wide and half is 1. On a frame 100 wide the lines run at 1 and
    // 98 and cover pixels 0 to 2 and 97 to 99, so nothing is clipped at the edge.
    pen.setWidth(PhotoCell::kMargin - 1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const int half = pen.width() / 2;
    painter.drawRect(rect().adjusted(half, half, -half - 1, -half - 1));
  }
};

}  // namespace

PhotoCell::PhotoCell(int index, QWidget* parent)
    : QWidget(parent), index_(index), frame_(new SelectionFrame(this)) {
  setObjectName(QStringLiteral("img_%1").arg(index));
  frame_->setObjectName(QStringLiteral("RedBorder_%1").arg(index));
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  frame_->hide();
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  policy.setRetainSizeWhenHidden(true);  // an empty slot keeps its place in the grid
  setSizePolicy(policy);
  // Stays hidden until Show gets a visible slot.
  hide();
}

QSize PhotoCell::sizeHint() const {
  return {PhotoPicker::kCellWidth + 2 * kMargin, PhotoPicker::kCellHeight + 2 * kMargin};
}

QRect PhotoCell::PictureRect() const {
  // Without a fitted size the whole cell is used, which gives the error text or placeholder its
  // room.
  if (fitted_.isEmpty()) {
    return QRect(kMargin, kMargin, PhotoPicker::kCellWidth, PhotoPicker::kCellHeight);
  }
  return QRect(QPoint(kMargin, kMargin), fitted_);
}

void PhotoCell::Show(const media::PhotoSlot& slot, const ThumbnailCache::Picture* picture) {
  fitted_ = QSize(slot.width, slot.height);
  QImage image;
  QString error;
  // An error in the slot wins over a thumbnail: the image stays null and the text is drawn. With
  // neither, the cell is still waiting.
  if (!slot.error.empty()) {
    error = ShowText(slot.error);
  } else if (picture != nullptr) {
    image = picture->image;
    error = ShowText(picture->error);
  }
  // Equal cache keys mean the same image data, so a mere change of selection leaves a finished
  // cell finished. New content resets the flag until it is painted.
  if (image.cacheKey() != image_.cacheKey() || error != error_) painted_ = false;
  image_ = image;
  error_ = error;
  QString tip = ShowText(slot.tooltip);
  if (!error_.isEmpty()) tip += QLatin1Char('\n') + error_;
  setToolTip(tip);
  // The picture starts at (kMargin, kMargin), so the widened frame starts at the cell's corner.
  frame_->setGeometry(PictureRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
  frame_->setVisible(slot.visible && slot.selected);
  setVisible(slot.visible);
  update();
}

void PhotoCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect picture = PictureRect();
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture, image_);
    painted_ = true;
  } else if (!error_.isEmpty()) {
    painter.fillRect(picture, palette().base());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawRect(picture.adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    painter.setFont(font);
    painter.drawText(picture.adjusted(3, 3, -3, -3), Qt::AlignCenter | Qt::TextWrapAnywhere,
                     error_);
    painted_ = true;
  } else {
    // painted_ is left alone here, since a placeholder does not finish the cell.
    painter.fillRect(picture, palette().mid());
  }
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void PhotoCell::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the cell drops the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked(index_);
  }
}

void PhotoCell::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    emit Clicked(index_);
    return;
  }
  // The base class ignores the key, so Enter and Escape travel on to the dialog.
  QWidget::keyPressEvent(event);
}

}  // namespace brisken::desktop
