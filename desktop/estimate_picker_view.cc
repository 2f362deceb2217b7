#include "desktop/estimate_picker_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "core/ems/ems_messages.h"
#include "core/window_names.h"
#include "desktop/auto_attach_dialog.h"
#include "desktop/estimate_table_model.h"
#include "desktop/named_button.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {

namespace {

constexpr int kAutoAttachDelayMs = 500;
constexpr int kVisibleRows = 16;
// The widest a column starts, in average characters.
constexpr int kMaxColumnChars = 24;

}  // namespace

EstimatePickerView::EstimatePickerView(ems::EstimatePickerDeps deps,
                                       ems::EstimatePickRequest request, QWidget* parent)
    : QDialog(parent),
      picker_(std::make_unique<ems::EstimatePicker>(deps)),
      table_model_(std::make_unique<EstimateTableModel>(*picker_)),
      request_(std::move(request)) {
  namespace msg = ems::msg;
  setObjectName(QString::fromLatin1(kEstimatePicker));
  setWindowTitle(ShowText(msg::kPickerCaption));
  setSizeGripEnabled(true);

  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("grdQuotes"));
  grid_->setModel(table_model_.get());
  // The picker keeps no current row: the check box is the only selection.
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->horizontalHeader()->setStretchLastSection(true);

  attach_ = NamedButton("cmdAttach", msg::kAttachCaption, this);
  attach_->setDefault(true);
  QPushButton* refresh = NamedButton("cmdRefresh", msg::kRefreshCaption, this);
  QPushButton* cancel = NamedButton("cmdCancel", msg::kCancelCaption, this);
  mode_ = new QLabel(this);
  mode_->setObjectName(QStringLiteral("lblMode"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mode_);
  buttons->addStretch();
  buttons->addWidget(attach_);
  buttons->addWidget(refresh);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  layout->addLayout(buttons);
  setTabOrder(grid_, attach_);
  setTabOrder(attach_, refresh);
  setTabOrder(refresh, cancel);
  grid_->setFocus();
  SizeColumns();

  auto_attach_timer_.setObjectName(QStringLiteral("tmrAutoAttach"));
  auto_attach_timer_.setSingleShot(true);
  auto_attach_timer_.setInterval(kAutoAttachDelayMs);
  connect(&auto_attach_timer_, &QTimer::timeout, this, &EstimatePickerView::OfferAutoAttach);

  connect(attach_, &QPushButton::clicked, this,
          [this] { InPicker([this] { picker_->Attach(); }); });
  connect(refresh, &QPushButton::clicked, this,
          [this] { InPicker([this] { picker_->Refresh(); }); });
  connect(cancel, &QPushButton::clicked, this, &EstimatePickerView::reject);
  connect(table_model_.get(), &EstimateTableModel::checkClicked, this, [this](int row) {
    InPicker([this, row] { picker_->ClickCell(row, ems::PickerColumn::kCheck); });
  });
  connect(table_model_.get(), &EstimateTableModel::valueChanged, this, [this](const QString& name) {
    if (name == QLatin1String(ems::EstimatePicker::kModeValue)) ShowMode();
  });
  ShowMode();
}

EstimatePickerView::~EstimatePickerView() {
  // The table goes before the model it reads.
  grid_->setModel(nullptr);
}

bool EstimatePickerView::event(QEvent* event) {
  return calls_.HoldDeletion(event) || QDialog::event(event);
}

void EstimatePickerView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (opened_) return;
  opened_ = true;
  FitToScreen();
  // The window shows first; the listing runs from the event loop.
  QTimer::singleShot(0, this, &EstimatePickerView::OpenPicker);
}

void EstimatePickerView::hideEvent(QHideEvent* event) {
  // Hidden by the program is closed, also when the page closes the window by name: nothing more
  // is offered. (A minimized window is hidden by the window system and stays open.)
  if (!event->spontaneous()) {
    auto_attach_timer_.stop();
    if (confirmation_ != nullptr) confirmation_->reject();
  }
  QDialog::hideEvent(event);
}

void EstimatePickerView::OpenPicker() {
  if (!isVisible()) return;  // closed before it could list
  InPicker([this] { picker_->Open(request_); });
  if (isVisible() && !picker_->closed() && picker_->auto_attach_pending())
    auto_attach_timer_.start();
}

void EstimatePickerView::OfferAutoAttach() {
  InPicker([this] {
    std::optional<ems::AutoAttachOffer> offer = picker_->OnAutoAttachTimer();
    if (!offer || !isVisible() || picker_->closed()) return;
    confirmation_ = new AutoAttachDialog(*offer, this);
    const bool ok = confirmation_->exec() == QDialog::Accepted;
    delete confirmation_;
    // Closed meanwhile (by the page): the answer comes too late.
    if (isVisible() && !picker_->closed()) picker_->AnswerAutoAttach(ok);
  });
}

void EstimatePickerView::reject() {
  if (picker_->closed()) return;
  InPicker([this] { picker_->Cancel(); });
}

void EstimatePickerView::closeEvent(QCloseEvent* event) {
  // The close box cancels, as the Cancel button does.
  if (!picker_->closed()) InPicker([this] { picker_->Cancel(); });
  event->accept();
}

void EstimatePickerView::ShowMode() {
  attach_->setText(ShowText(picker_->attach_caption()));
  mode_->setText(ShowText(picker_->mode_text()));
}

void EstimatePickerView::SizeColumns() {
  // Measured on samples in the table's font, so the table reads the same at any scale; measuring
  // the rows themselves would read every row's details. A wide column is capped (its text is
  // elided, and the table scrolls sideways before the window outgrows the screen); the last one
  // takes what is left.
  const QFontMetrics fm = grid_->fontMetrics();
  const int padding = 2 * fm.averageCharWidth() + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin);
  const int cap = kMaxColumnChars * fm.averageCharWidth();
  int total = 0;
  for (int column = 0; column < table_model_->columnCount(); ++column) {
    const QString caption = table_model_->headerData(column, Qt::Horizontal).toString();
    int width = std::min(cap, std::max(fm.horizontalAdvance(EstimateTableModel::SampleText(column)),
                                       fm.horizontalAdvance(caption)));
    if (column == 0) width = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    grid_->horizontalHeader()->resizeSection(column, width + padding);
    total += width + padding;
  }
  const int row_height = grid_->verticalHeader()->defaultSectionSize();
  grid_->setMinimumSize(std::min(total / 3, cap * 2), row_height * 6);
  const QMargins margins = layout()->contentsMargins();
  const QSize wanted(total + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                         2 * grid_->frameWidth() + margins.left() + margins.right(),
                     row_height * (kVisibleRows + 3) + margins.top() + margins.bottom());
  resize(wanted);
  FitToScreen();
}

void EstimatePickerView::FitToScreen() {
  // The window manager's frame and title bar come on top of the size given here: as measured
  // once the window is shown, and guessed from the style before.
  const int border = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const QSize guess(border, border + style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const QSize decoration = guess.expandedTo(frameGeometry().size() - size());
  resize(size().boundedTo(screen()->availableGeometry().size() - decoration));
}

}  // namespace brisken::desktop
