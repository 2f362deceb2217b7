/*
 * Displays a transfer and passes the user's wishes to it. The engine holds the state: the
 * constructor copies it into the widgets and then observes, and each ValueChanged names the value
 * to read again. The first show queues the engine's Activate, so the transfer starts from the
 * event loop. Cancel and the close box only ask; the engine decides.
 */
#include "desktop/transfer_window_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/transfer/transfer_texts.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {
namespace {

// picStatus: the engine's bar, filled from the left in blue up to its extent.
class StatusPicture : public QWidget {
 public:
  // Keeps no copy of the extent: it is read at each paint, so a change needs only update().
  StatusPicture(const transfer::TransferEngine& engine, QWidget* parent)
      : QWidget(parent), engine_(engine) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    return {fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 3 / 2};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Multiplies before dividing, as whole numbers: width 250 at extent 33 gives 8250 / 100 = 82
    // pixels, where 33 / 100 first would give 0.
    const int filled = width() * engine_.bar_extent() / 100;
    painter.fillRect(0, 0, filled, height(), QColor(0, 0, 255));
    painter.setPen(palette().color(QPalette::Mid));
    // The outline of drawRect reaches one pixel past the given width and height; without the -1
    // its right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  const transfer::TransferEngine& engine_;
};

// A control that comes and goes keeps its place, so the window does not jump when it shows.
template <typename W>
W* KeepingItsPlace(W* widget) {
  // sizePolicy() returns a copy, so the change counts only once it is set back.
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
  return widget;
}

QLabel* Label(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  // Plain text, so that a name or message containing "<b>" is shown as it is and not read as
  // markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// engine must not be null; it is used at once.
TransferWindowView::TransferWindowView(std::shared_ptr<transfer::TransferEngine> engine,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(std::move(engine)) {
  setObjectName(QLatin1String(transfer::text::kWindowName));
  setWindowTitle(ShowText(engine_->caption()));

  message_ = Label("lblMessage", this);
  message_->setText(ShowText(engine_->message()));
  message_->setWordWrap(true);
  claim_number_ = KeepingItsPlace(Label("lblClaimNumber", this));
  policy_number_ = KeepingItsPlace(Label("lblPolicyNumber", this));
  ins_co_ = KeepingItsPlace(Label("lblInsCo", this));
  status_ = KeepingItsPlace(new StatusPicture(*engine_, this));
  status_->setObjectName(QStringLiteral("picStatus"));
  cancel_label_ = KeepingItsPlace(Label("lblCancel", this));
  cancel_label_->setText(QLatin1String(transfer::text::kCancelRequested));
  cancel_ = KeepingItsPlace(new QPushButton(QLatin1String(transfer::text::kCancelCaption), this));
  cancel_->setObjectName(QStringLiteral("cmdCancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { engine_->CancelClicked(); });
  // Escape is Cancel while there is one to press.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    // click() also works on a hidden button, so without this test Escape would reach CancelClicked
    // when no Cancel is offered.
    if (cancel_->isVisible()) cancel_->click();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel_label_, 1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(claim_number_);
  layout->addWidget(policy_number_);
  layout->addWidget(ins_co_);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  setMinimumWidth(fontMetrics().averageCharWidth() * 50);

  ShowClaimLabels();
  status_->setVisible(engine_->progress_visible());
  cancel_->setVisible(engine_->cancel_visible());
  cancel_label_->setVisible(engine_->cancel_label_visible());
  // Observing starts last: the widget pointers have no initial value, and ValueChanged uses them
  // unchecked.
  engine_->notifier().AddObserver(this);
}

// The engine is shared and can outlive the window, so it must not keep a pointer to it.
TransferWindowView::~TransferWindowView() { engine_->notifier().RemoveObserver(this); }

void TransferWindowView::ValueChanged(std::string_view name) {
  using transfer::TransferEngine;
  if (name == TransferEngine::kCaptionValue) {
    setWindowTitle(ShowText(engine_->caption()));
  } else if (name == TransferEngine::kMessageValue) {
    message_->setText(ShowText(engine_->message()));
  } else if (name == TransferEngine::kClaimLabelsValue) {
    ShowClaimLabels();
  } else if (name == TransferEngine::kBarShownValue) {
    status_->setVisible(engine_->progress_visible());
    // A bar that was already showing is not repainted by setVisible, hence the update.
    status_->update();
  } else if (name == TransferEngine::kPercentValue) {
    status_->update();
  } else if (name == TransferEngine::kCancelValue) {
    cancel_->setVisible(engine_->cancel_visible());
    // isVisible is also false while the window itself is hidden, so focus moves only to a button
    // on screen.
    if (cancel_->isVisible()) cancel_->setFocus();
  } else if (name == TransferEngine::kCancelLabelValue) {
    cancel_label_->setVisible(engine_->cancel_label_visible());
  } else if (name == TransferEngine::kCloseRefusedValue) {
    QApplication::beep();
  }
}

void TransferWindowView::ShowClaimLabels() {
  claim_number_->setText(ShowText(engine_->claim_number_label()));
  policy_number_->setText(ShowText(engine_->policy_number_label()));
  ins_co_->setText(ShowText(engine_->ins_co_label()));
  for (QLabel* label : {claim_number_, policy_number_, ins_co_})
    label->setVisible(engine_->claim_labels_visible());
}

// A window can be shown many times, but the flag lets only the first showing queue Activate. The
// queued call holds its own share of the engine, which keeps it alive through Activate even if the
// window is destroyed during the transfer. If the window goes before the call is delivered, Qt
// drops the call.
void TransferWindowView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (activation_queued_) return;
  activation_queued_ = true;
  // Queued, so that whoever opened the window gets control back before the transfer runs, as a
  // page that asked for it expects.
  QMetaObject::invokeMethod(
      this, [engine = engine_] { engine->Activate(); }, Qt::QueuedConnection);
}

// An ignored event leaves the window open.
void TransferWindowView::closeEvent(QCloseEvent* event) {
  if (engine_->RequestClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace brisken::desktop
