/*
 * Puts an ems::FormatChooser on screen as a dialog and leaves its state to the chooser. Toggled
 * boxes and OK or Cancel are passed to the chooser, which reports back through OnBoxChanged and
 * OnClosed; the latter ends the dialog. QtFormatChooserHost keeps the dialog on its stack for one
 * modal run.
 */
#include "desktop/format_chooser_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/window_names.h"
#include "desktop/qt_text.h"
#include "desktop/window_host.h"

namespace brisken::desktop {

FormatChooserDialog::FormatChooserDialog(ems::FormatChooser& chooser, QWidget* owner)
    : QDialog(owner), chooser_(chooser) {
  setObjectName(QLatin1String(kFormatChooser));
  setWindowTitle(ShowText(chooser_.caption()));
  auto* layout = new QVBoxLayout(this);
  const std::vector<ems::FormatBox>& boxes = chooser_.boxes();
  for (size_t k = 0; k < boxes.size(); ++k) {
    auto* box = new QCheckBox(ShowText(boxes[k].caption), this);
    box->setObjectName(QStringLiteral("chkFormat_%1").arg(k));
    // Set before the signal is connected, so the starting state is not sent back to the chooser.
    box->setChecked(boxes[k].checked);
    connect(box, &QCheckBox::toggled, this,
            [this, k](bool checked) { chooser_.SetChecked(k, checked); });
    layout->addWidget(box);
    boxes_.push_back(box);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("cmdOK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { chooser_.Ok(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &FormatChooserDialog::reject);
  layout->addWidget(buttons);
  // Registered last, when boxes_ is filled, because OnBoxChanged indexes it.
  chooser_.AddObserver(this);
}

FormatChooserDialog::~FormatChooserDialog() { chooser_.RemoveObserver(this); }

void FormatChooserDialog::OnBoxChanged(size_t box) {
  // Qt emits toggled only on a real change, so repeating a state the box already has does not call
  // SetChecked again.
  if (box < boxes_.size()) boxes_[box]->setChecked(chooser_.boxes()[box].checked);
}

// OK with nothing selected also ends as Rejected.
void FormatChooserDialog::OnClosed() { done(chooser_.selection().empty() ? Rejected : Accepted); }

void FormatChooserDialog::reject() {
  // An open chooser is cancelled first and ends the dialog through OnClosed; a closed one leaves
  // only the dialog to end.
  if (chooser_.closed()) {
    QDialog::reject();
  } else {
    chooser_.Cancel();
  }
}

void QtFormatChooserHost::ShowModal(ems::FormatChooser& chooser) {
  FormatChooserDialog dialog(chooser, windows_.Window(kTransferWindow));
  windows_.ExecModal(kFormatChooser, dialog);
  // A dialog taken down without an answer counts as cancelled.
  if (!chooser.closed()) chooser.Cancel();
}

}  // namespace brisken::desktop
