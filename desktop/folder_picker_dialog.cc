#include "desktop/folder_picker_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/config/file_helpers.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {

std::string RunFolderPicker(QWidget* owner, const std::string& start_folder) {
  QString start = ShowText(start_folder).trimmed();
  if (start.isEmpty() || !config::FolderExists(ToBytes(start)))
    start = QCoreApplication::applicationDirPath();

  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("frmSelDir"));
  dialog.setWindowTitle(QStringLiteral("Select Path"));
  auto* model = new QFileSystemModel(&dialog);
  model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  model->setRootPath(QStringLiteral("/"));
  auto* tree = new QTreeView(&dialog);
  tree->setObjectName(QStringLiteral("Dir1"));
  tree->setModel(model);
  for (int column = 1; column < model->columnCount(); ++column) tree->hideColumn(column);
  tree->setHeaderHidden(true);
  tree->setCurrentIndex(model->index(start));
  tree->scrollTo(model->index(start));
  auto* path = new QLabel(start, &dialog);
  path->setObjectName(QStringLiteral("lblPath"));
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, path,
                   [model, path](const QModelIndex& current) {
                     if (current.isValid()) path->setText(model->filePath(current));
                   });

  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("cmdOK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Directory:"), &dialog));
  layout->addWidget(tree, 1);
  layout->addWidget(path);
  layout->addWidget(buttons);
  dialog.resize(420, 360);

  if (dialog.exec() != QDialog::Accepted) return start_folder;
  return ToBytes(path->text());
}

}  // namespace brisken::desktop
