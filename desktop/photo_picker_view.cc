/*
 * Shows a PhotoPicker model as a dialog and feeds the user's actions back to it. Actions on the
 * model go through Run, which holds back a close or deletion until the outermost one has returned.
 * The model answers as its observer is told of resets, rows and values, and the Show methods copy
 * its state into the widgets. Thumbnails take a second path: a changed row asks the cache for
 * them, and its Ready signal redraws the matching cells.
 */
#include "desktop/photo_picker_view.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "core/window_names.h"
#include "desktop/folder_picker_dialog.h"
#include "desktop/photo_cell.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {
namespace {

using media::PhotoPicker;

constexpr int kColumns = 4;

// Thumbnails are decoded for the screen's pixels, so that they stay sharp at 200 %.
int DevicePixels(int logical) {
  // Rounds up, so a fractional scale does not leave the thumbnail short of a pixel: 101 at a ratio
  // of 1.25 is 126.25 and gives 127.
  return static_cast<int>(
      std::ceil(logical * QGuiApplication::primaryScreen()->devicePixelRatio()));
}

}  // namespace

PhotoPickerView::PhotoPickerView(media::PhotoPickerDeps deps, media::PhotoPickRequest request,
                                 int decode_threads)
    : model_(std::move(deps), std::move(request)),
      thumbnails_(DevicePixels(PhotoPicker::kCellWidth), DevicePixels(PhotoPicker::kCellHeight),
                  decode_threads) {
  setObjectName(QString::fromLatin1(kImagePicker));
  setWindowTitle(ShowText(model_.caption()));

  auto* instruct = new QLabel(QStringLiteral("(click an image to select or deselect)"), this);
  instruct->setObjectName(QStringLiteral("lblInstruct"));

  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("picContainer"));
  auto* grid = new QGridLayout(container);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    cells_[i] = new PhotoCell(i, container);
    // Fills row by row: index 5 lands in row 1, column 1.
    grid->addWidget(cells_[i], i / kColumns, i % kColumns);
    connect(cells_[i], &PhotoCell::Clicked, this,
            [this](int slot) { Run([this, slot] { model_.ClickSlot(slot); }); });
  }
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(QStringLiteral("VScroll1"));
  scroll_->setSingleStep(1);  // a row
  scroll_->setPageStep(2);    // the two rows on show
  connect(scroll_, &QScrollBar::valueChanged, this,
          [this](int value) { Run([this, value] { model_.Scroll(value); }); });

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("lblStatus"));

  auto* sort_label = new QLabel(QStringLiteral("Sorted by:"), this);
  sort_label->setObjectName(QStringLiteral("lblSort"));
  by_date_ = new QRadioButton(QStringLiteral("Date "), this);
  by_date_->setObjectName(QStringLiteral("Option1_0"));
  by_name_ = new QRadioButton(QStringLiteral("Image File Name"), this);
  by_name_->setObjectName(QStringLiteral("Option1_1"));
  auto* sort_group = new QButtonGroup(this);
  sort_group->addButton(by_date_, 0);
  sort_group->addButton(by_name_, 1);
  // Checked before the connection below, so this first choice does not reach the model as a user's
  // sort.
  by_date_->setChecked(true);
  // The group reports both the button going off and the one coming on; only the latter is passed
  // on, so one change makes one ChooseSort call.
  connect(sort_group, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
    if (checked) Run([this, index] { model_.ChooseSort(index); });
  });

  change_ = new QPushButton(QStringLiteral("Path to Photos ..."), this);
  change_->setObjectName(QStringLiteral("cmdChange"));
  // In a QDialog a focused auto-default button takes over Enter; turning that off here leaves
  // Enter to "Attach Photos".
  change_->setAutoDefault(false);
  connect(change_, &QPushButton::clicked, this, &PhotoPickerView::ChangeFolder);
  attach_ = new QPushButton(QStringLiteral("Attach Photos"), this);
  attach_->setObjectName(QStringLiteral("Command1"));
  attach_->setDefault(true);
  connect(attach_, &QPushButton::clicked, this, [this] { Run([this] { model_.Attach(); }); });

  auto* pictures = new QHBoxLayout;
  pictures->addWidget(container);
  pictures->addWidget(scroll_);
  auto* sort_row = new QHBoxLayout;
  sort_row->addWidget(sort_label);
  sort_row->addWidget(by_date_);
  sort_row->addWidget(by_name_);
  sort_row->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(change_);
  buttons->addWidget(attach_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(instruct);
  layout->addLayout(pictures);
  layout->addWidget(status_);
  layout->addLayout(sort_row);
  layout->addLayout(buttons);
  // Ties the window to the layout's size hint, so the user cannot resize it. Empty cells keep
  // their space and do not shrink it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  for (int i = 1; i < PhotoPicker::kSlotCount; ++i) setTabOrder(cells_[i - 1], cells_[i]);
  setTabOrder(cells_.back(), scroll_);
  setTabOrder(scroll_, by_date_);
  setTabOrder(by_date_, by_name_);
  setTabOrder(by_name_, change_);
  setTabOrder(change_, attach_);

  one_shot_.setObjectName(QStringLiteral("tmrOneShot"));
  one_shot_.setSingleShot(true);
  one_shot_.setInterval(500);
  connect(&one_shot_, &QTimer::timeout, this, [this] { Run([this] { model_.OnOneShotTimer(); }); });
  connect(&thumbnails_, &ThumbnailCache::Ready, this, &PhotoPickerView::OnThumbnailReady);

  // Registered only now because the callbacks touch the cells and controls built above. ShowValues
  // then shows the state the model has before loading.
  model_.notifier().AddObserver(this);
  ShowValues();
  // Loading lists the folder and lets events run: the window is on screen by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Queued with this as context, so the call is dropped if the window is destroyed first.
        // Whether the timer is wanted is known only after Load has returned.
        Run([this] { model_.Load(); });
        if (model_.one_shot_pending()) one_shot_.start();
      },
      Qt::QueuedConnection);
}

// Unregistered while the window is still whole; model_ is a member and is destroyed after this
// body.
PhotoPickerView::~PhotoPickerView() { model_.notifier().RemoveObserver(this); }

void PhotoPickerView::Run(const std::function<void()>& action) {
  calls_.Run(action);
  // Actions can nest when events run inside one. An inner call returns here with the guard still
  // running and leaves the close to the outermost. The flag is cleared first, so one request
  // closes the window once.
  if (calls_.running() || !close_asked_) return;
  close_asked_ = false;
  close();
}

bool PhotoPickerView::event(QEvent* event) {
  // The guard must see the event first: a deletion it holds is taken here and does not reach
  // QDialog.
  return calls_.HoldDeletion(event) || QDialog::event(event);
}

void PhotoPickerView::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open for now; Run calls close() again when the action is
  // over, and that time the event is accepted.
  if (calls_.running()) {
    close_asked_ = true;
    event->ignore();
    return;
  }
  // Keeps the timer from calling into the model after the window has closed.
  one_shot_.stop();
  event->accept();
}

// Escape closes the window as its close box does: nothing is attached.
void PhotoPickerView::reject() { close(); }

// Redraws the cells and controls but requests no thumbnails; that happens in RowsChanged.
void PhotoPickerView::EndReset() {
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) ShowSlot(i);
  ShowValues();
}

void PhotoPickerView::RowsChanged(int first, int last) {
  // The model counts rows from 1 and slots from 0, so rows 1 to 4 redraw slots 0 to 3.
  for (int row = first; row <= last; ++row) ShowSlot(row - 1);
  // Only a change to a single, visible row asks for thumbnails; a range just redraws its cells.
  if (first == last && model_.page_slots()[first - 1].visible) AskForThumbnails();
}

void PhotoPickerView::ValueChanged(std::string_view name) {
  if (name == PhotoPicker::kScrollValue) {
    ShowScroll();
  } else {
    ShowValues();
  }
}

void PhotoPickerView::ShowSlot(int index) {
  const media::PhotoSlot& slot = model_.page_slots()[index];
  cells_[index]->Show(slot, slot.visible ? thumbnails_.Find(slot.path) : nullptr);
}

void PhotoPickerView::ShowScroll() {
  // setRange and setValue would otherwise emit valueChanged and send the model's own value back to
  // it as a new Scroll.
  const QSignalBlocker quiet(scroll_);
  scroll_->setRange(model_.scroll_min(), model_.scroll_max());
  scroll_->setValue(model_.scroll_value());
  // Paging disables the bar for a moment; the keyboard's place on it is kept.
  if (!model_.scroll_enabled() && scroll_->hasFocus()) refocus_scroll_ = true;
  // Qt takes the focus from a widget being disabled, so the check for it has to come before this
  // line. The focus is given back on the first call that finds the bar enabled again.
  scroll_->setEnabled(model_.scroll_enabled());
  if (model_.scroll_enabled() && refocus_scroll_) {
    refocus_scroll_ = false;
    scroll_->setFocus();
  }
}

void PhotoPickerView::ShowValues() {
  setWindowTitle(ShowText(model_.caption()));
  status_->setText(ShowText(model_.status_text()));
  change_->setVisible(model_.path_button_visible());
  attach_->setEnabled(model_.attach_enabled());
  const QSignalBlocker quiet_date(by_date_);
  const QSignalBlocker quiet_name(by_name_);
  (model_.sort_mode() == PhotoPicker::kByName ? by_name_ : by_date_)->setChecked(true);
  ShowScroll();
}

void PhotoPickerView::AskForThumbnails() {
  std::vector<std::string> now, ahead;
  model_.ThumbnailPaths(&now, &ahead);
  thumbnails_.Want(now, ahead);
}

void PhotoPickerView::OnThumbnailReady(const std::string& path) {
  // Goes through all slots without stopping at a match. If the page has changed since the request,
  // no visible slot has the path and nothing is redrawn.
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    const media::PhotoSlot& slot = model_.page_slots()[i];
    if (slot.visible && slot.path == path) ShowSlot(i);
  }
}

void PhotoPickerView::ChangeFolder() {
  // Cancelling returns the starting folder, so ChangePhotoFolder is then called with the folder
  // unchanged. The reference captured below is sound because Run finishes before this method
  // returns.
  const std::string folder = RunFolderPicker(this, model_.photo_folder());
  Run([this, &folder] { model_.ChangePhotoFolder(folder); });
}

// Cells not on screen are skipped, so this is also true when none is visible, as before the first
// load or while the window is hidden.
bool PhotoPickerView::PagePainted() const {
  for (const PhotoCell* cell : cells_) {
    if (cell->isVisible() && !cell->painted()) return false;
  }
  return true;
}

}  // namespace brisken::desktop
