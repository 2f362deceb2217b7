// The setup dialog "Setup" (frmLocalSetup): a modeless view over the setup form. It fills itself
// at its first activation, checks and saves through the form, and browses with the folder picker.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "core/config/setup_form.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace brisken::desktop {

class SetupDialog : public QDialog, private ModelObserver {
 public:
  SetupDialog(config::SetupFormDeps deps, config::SetupFormRequest request,
              QWidget* parent = nullptr);
  ~SetupDialog() override;

  config::SetupForm& form() { return form_; }

  // Escape, the window's close button and Cancel.
  void reject() override;

 protected:
  bool event(QEvent* event) override;

 private:
  void EndReset() override;
  void ValueChanged(std::string_view name) override;

  // One "text box and ..." row at row of grid, starting in column; returns the "..." button.
  QToolButton* AddFolderRow(QGridLayout* grid, int row, int column, config::FolderBox box);
  void Browse(config::FolderBox box);
  QLineEdit* Box(config::FolderBox box) const;

  config::SetupForm form_;
  std::array<QComboBox*, config::kLocationCount> formats_{};
  std::vector<QWidget*> mie_rows_;
  std::vector<QWidget*> workfile_row_;
  QComboBox* pdf_ = nullptr;
  QCheckBox* monitor_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace brisken::desktop
