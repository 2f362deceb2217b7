/*
 * Lays out one estimate's details as read-only text above an OK and a Cancel button. The values
 * are read from the offer once, in the constructor, and the answer leaves only as the dialog's
 * result code, which the estimate picker window gets from exec().
 */
#include "desktop/auto_attach_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ems/ems_messages.h"
#include "core/window_names.h"
#include "desktop/named_button.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {

AutoAttachDialog::AutoAttachDialog(const ems::AutoAttachOffer& offer, QWidget* parent)
    : QDialog(parent) {
  namespace msg = ems::msg;
  setObjectName(QString::fromLatin1(kAutoAttach));
  setWindowTitle(ShowText(msg::kAutoAttachCaption));

  auto* form = new QFormLayout;
  // The name is set on the value, not on its caption, so a lookup by object name finds the text
  // that varies.
  auto add = [this, form](const char* caption, const char* name, const QString& value) {
    auto* label = new QLabel(value, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(ShowText(caption), label);
  };
  add(msg::kForCompanyLabel, "lblInsCo", ShowTableText(offer.company));
  add(msg::kClaimNumberLabel, "lblClaimNumber", ShowTableText(offer.claim_number));
  add(msg::kEstimateDateLabel, "lblEstDate", ShowText(offer.estimate_date));
  add(msg::kAmountLabel, "lblAmount", ShowText(offer.amount));
  add(msg::kVehicleLabel, "lblVehicle", ShowTableText(offer.vehicle));

  QPushButton* ok = NamedButton("cmdOK", msg::kOkCaption, this);
  QPushButton* cancel = NamedButton("cmdCancel", msg::kCancelCaption, this);
  ok->setDefault(true);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  // The box turns a click into accepted or rejected by the button's role, so the roles above
  // decide the result.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Keeps the dialog at its layout's size hint: long values widen it, and the user can't resize
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ok->setFocus();
}

}  // namespace brisken::desktop
