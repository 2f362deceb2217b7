#include "desktop/folder_picker_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "core/config/folder_picker.h"
#include "core/window_names.h"
#include "desktop/qt_text.h"
#include "desktop/window_host.h"
#include "platform/volumes.h"

namespace brisken::desktop {
namespace {

// A folder list is a chain, not a tree the user folds: no expand arrows.
class FolderList : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

// The view of "Select Path": the drive list, the folder list and the chosen path, over the model.
// A click (or an arrow key) on a folder chooses it, "+" or a double click opens it, "-" climbs.
class FolderPickerDialog : public QDialog, private ModelObserver {
 public:
  FolderPickerDialog(QWidget* owner, config::FolderPicker* model) : QDialog(owner), model_(model) {
    setObjectName(QString::fromLatin1(kFolderPicker));
    setWindowTitle(QString::fromLatin1(config::kFolderPickerCaption));

    auto* drive_label = new QLabel(QStringLiteral("Drive:"), this);
    drive_label->setObjectName(QStringLiteral("lblDrive"));
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("Drive1"));
    for (const std::string& root : model_->drives()) drives_->addItem(ShowText(root));
    drive_label->setBuddy(drives_);

    auto* dir_label = new QLabel(QStringLiteral("Directory:"), this);
    dir_label->setObjectName(QStringLiteral("lblDirTitle"));
    list_ = new FolderList(this);
    list_->setObjectName(QStringLiteral("Dir1"));
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->installEventFilter(this);
    dir_label->setBuddy(list_);

    path_ = new QLabel(this);
    path_->setObjectName(QStringLiteral("lblPath"));
    path_->setWordWrap(true);
    path_->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(drive_label, 0, 0);
    layout->addWidget(drives_, 0, 1);
    layout->addWidget(dir_label, 1, 0, Qt::AlignTop);
    layout->addWidget(list_, 1, 1);
    layout->addWidget(path_, 2, 0, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    const QFontMetrics metrics = fontMetrics();
    resize(metrics.averageCharWidth() * 60, metrics.height() * 24);

    connect(ok, &QPushButton::clicked, this, [this] { model_->Ok(); });
    connect(cancel, &QPushButton::clicked, this, [this] { model_->Cancel(); });
    connect(drives_, &QComboBox::activated, this, [this](int index) {
      if (!model_->ChangeDrive(index)) ShowDrive();
    });
    // Climbing rebuilds the list, so a change of row is answered once the list is done with it.
    connect(
        list_, &QTreeWidget::currentItemChanged, this,
        [this] {
          if (list_->currentItem() != nullptr) model_->Click(PositionOf(list_->currentItem()));
        },
        Qt::QueuedConnection);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
      // The first click chose the folder; when it climbed instead, the list under the mouse is
      // new and the second click means nothing.
      if (item == list_->currentItem() && PositionOf(item) >= 0) model_->OpenSelected();
    });

    model_->notifier().AddObserver(this);
    EndReset();
    list_->setFocus();
  }
  ~FolderPickerDialog() override { model_->notifier().RemoveObserver(this); }

  void reject() override { model_->Cancel(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
      const QString key = static_cast<QKeyEvent*>(event)->text();
      if (key == QLatin1String("+")) {
        model_->OpenSelected();
        return true;
      }
      if (key == QLatin1String("-")) {
        model_->Up();
        return true;
      }
    }
    return QDialog::eventFilter(watched, event);
  }

 private:
  // The current folder's ancestors each hold the next, the current folder holds its subfolders,
  // so the tree indents them as a folder list does.
  void EndReset() override {
    const QSignalBlocker blocker(list_);
    list_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* current = nullptr;
    for (const config::FolderListEntry& entry : model_->entries()) {
      auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list_);
      item->setText(0, ShowText(entry.name));
      item->setIcon(0, entry.open ? open : closed);
      item->setData(0, Qt::UserRole, entry.position);
      if (entry.open) parent = item;
      if (entry.position == -1) current = item;
    }
    list_->expandAll();
    list_->setCurrentItem(current);
    list_->scrollToItem(current);
    path_->setText(ShowText(model_->path_label()));
    ShowDrive();
  }

  void ValueChanged(std::string_view name) override {
    if (name == config::FolderPicker::kPathValue) {
      path_->setText(ShowText(model_->path_label()));
    } else if (name == config::FolderPicker::kClosedValue) {
      hide();  // ends exec()
    }
  }

  static int PositionOf(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

  void ShowDrive() {
    const QSignalBlocker blocker(drives_);
    drives_->setCurrentIndex(model_->drive());
  }

  config::FolderPicker* model_;
  QComboBox* drives_;
  QTreeWidget* list_;
  QLabel* path_;
};

}  // namespace

std::string RunFolderPicker(QWidget* owner, const std::string& start_folder) {
  WindowHost boxes;  // the picker's own message boxes, owned by whichever window is active
  config::FolderPicker model(&boxes, start_folder, ToBytes(QCoreApplication::applicationDirPath()),
                             platform::VolumeRoots(ToBytes(QDir::homePath())));
  // The dialog dies with its owner: a window closed by the page while its picker is open takes
  // the picker along, and exec() returns then.
  QPointer<FolderPickerDialog> dialog = new FolderPickerDialog(owner, &model);
  dialog->exec();
  delete dialog.data();
  return model.closed() ? model.result() : start_folder;
}

}  // namespace brisken::desktop
