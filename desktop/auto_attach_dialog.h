// The confirmation "Attach This Estimate?" (frmAutoAtt): the estimate the picker found for the
// page, with OK and Cancel. Only OK accepts; Cancel, Escape and the close box reject.
#pragma once

#include <QDialog>

#include "core/ems/estimate_picker.h"

namespace brisken::desktop {

class AutoAttachDialog : public QDialog {
  Q_OBJECT

 public:
  AutoAttachDialog(const ems::AutoAttachOffer& offer, QWidget* parent);
};

}  // namespace brisken::desktop
