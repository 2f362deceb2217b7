// The format chooser "frmFormats": one check box per usable delivery location, OK and Cancel, shown
// modally over the transfer window while an assignment is delivered.
#pragma once

#include <QDialog>
#include <vector>

#include "core/ems/format_chooser.h"

class QCheckBox;

namespace brisken::desktop {

class WindowHost;

class FormatChooserDialog : public QDialog, public ems::FormatChooserObserver {
 public:
  FormatChooserDialog(ems::FormatChooser& chooser, QWidget* owner);
  ~FormatChooserDialog() override;

  void OnBoxChanged(size_t box) override;
  void OnClosed() override;
  // Closing in any way other than OK is Cancel.
  void reject() override;

 private:
  ems::FormatChooser& chooser_;
  std::vector<QCheckBox*> boxes_;
};

// How the transfer window's delivery shows the chooser: over the transfer window when it is open.
class QtFormatChooserHost : public ems::FormatChooserHost {
 public:
  explicit QtFormatChooserHost(WindowHost& windows) : windows_(windows) {}
  void ShowModal(ems::FormatChooser& chooser) override;

 private:
  WindowHost& windows_;
};

}  // namespace brisken::desktop
