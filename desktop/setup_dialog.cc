/*
 * Shows a SetupForm as a dialog and leaves the settings to the form. The constructor builds the
 * widgets, ties user actions to calls on form_, registers as observer and copies the form's state
 * in. From then on edits go to the form, and its changes come back in two ways: EndReset refills
 * the controls, while ValueChanged handles one folder box, the focus or the closing. The signals
 * used fire on user actions and not when code fills a widget, so a refresh does not return as an
 * edit. Folder boxes are found by object name, which ties AddFolderRow, Box and ValueChanged
 * together.
 */
#include "desktop/setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "core/window_names.h"
#include "desktop/folder_picker_dialog.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {
namespace {

using Kind = config::FolderBox::Kind;

// Characters of the longest choice ("EMS: Mitchell", "Default Driver"): the lists are filled
// only after the window shows, so their width cannot come from their items.
constexpr int kLongestChoice = 15;

QLabel* Heading(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* NamedLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

SetupDialog::SetupDialog(config::SetupFormDeps deps, config::SetupFormRequest request,
                         QWidget* parent)
    : QDialog(parent), form_(deps, std::move(request)) {
  setObjectName(QString::fromLatin1(kLocalSetup));
  setWindowTitle(QString::fromLatin1(config::kSetupCaption));

  // Widgets are made in the order the keyboard visits them.
  auto* grid = new QGridLayout(this);
  grid->setColumnStretch(1, 1);
  int row = 0;
  grid->addWidget(Heading("Assignment delivery locations:", this), row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Delivery Format"), this), row, 0);
  grid->addWidget(new QLabel(QStringLiteral("Delivery Path"), this), row++, 1);
  for (int i = 0; i < config::kLocationCount; ++i, ++row) {
    auto* format = new QComboBox(this);
    format->setObjectName(QStringLiteral("cboFormat_%1").arg(i));
    format->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    format->setMinimumContentsLength(kLongestChoice);
    // The object name counts from 0 and the spoken name from 1: cboFormat_0 is read out as
    // "Delivery Format 1".
    format->setAccessibleName(QStringLiteral("Delivery Format %1").arg(i + 1));
    // activated reports only the user's choice. currentIndexChanged would also fire while EndReset
    // clears and refills the list, and would send those passing indexes to the form.
    connect(format, &QComboBox::activated, this,
            [this, i](int item) { form_.SelectFormat(i, item); });
    formats_[static_cast<size_t>(i)] = format;
    grid->addWidget(format, row, 0);
    AddFolderRow(grid, row, 1, {Kind::kImport, i});
  }

  grid->addWidget(Heading("EMS Estimate locations:", this), row++, 0, 1, 3);
  for (int i = 0; i < config::kLocationCount; ++i, ++row)
    AddFolderRow(grid, row, 0, {Kind::kExport, i});

  grid->addWidget(Heading("PDF capture:", this), row++, 0, 1, 3);
  auto* driver_label = new QLabel(QStringLiteral("Print Driver:"), this);
  pdf_ = new QComboBox(this);
  pdf_->setObjectName(QStringLiteral("cboPDF"));
  pdf_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pdf_->setMinimumContentsLength(kLongestChoice);
  // These items are filled once and stay, so EndReset sets only the index of this list.
  for (const std::string& item : config::SetupForm::PdfDriverItems()) pdf_->addItem(ShowText(item));
  driver_label->setBuddy(pdf_);
  connect(pdf_, &QComboBox::activated, this, [this](int item) { form_.SelectPdfDriver(item); });
  grid->addWidget(driver_label, row, 0);
  grid->addWidget(pdf_, row++, 1, Qt::AlignLeft);
  auto* monitor_label = new QLabel(QStringLiteral("Monitor Directories:"), this);
  monitor_ = new QCheckBox(this);
  monitor_->setObjectName(QStringLiteral("chkMonitor"));
  monitor_->setAccessibleName(monitor_label->text());
  monitor_label->setBuddy(monitor_);
  connect(monitor_, &QCheckBox::clicked, this, [this](bool on) { form_.SetMonitor(on); });
  grid->addWidget(monitor_label, row, 0);
  grid->addWidget(monitor_, row++, 1);
  for (int i = 0; i < 2; ++i, ++row) AddFolderRow(grid, row, 0, {Kind::kPdf, i});

  const struct {
    const char* name;
    const char* text;
    Kind kind;
    // The widgets of a row go into one of these lists, so that EndReset can show or hide label,
    // box and button together; both MIE rows share a list.
    std::vector<QWidget*>* group;
  } extra_rows[] = {
      {"lblMIE1", "MIE delivery:", Kind::kMieDelivery, &mie_rows_},
      {"lblMIE2", "MIE retrieval:", Kind::kMieRetrieval, &mie_rows_},
      {"lblWorkfiles", "Workfiles:", Kind::kWorkfiles, &workfile_row_},
  };
  for (const auto& extra : extra_rows) {
    QLabel* label = NamedLabel(extra.name, extra.text, this);
    grid->addWidget(label, row, 0);
    // The row must exist before the two Box calls below, which look the new text box up by its
    // name.
    QToolButton* browse = AddFolderRow(grid, row++, 1, {extra.kind});
    label->setBuddy(Box({extra.kind}));
    extra.group->insert(extra.group->end(), {label, Box({extra.kind}), browse});
  }

  auto* version = new QLabel(ShowText(form_.version()), this);
  version->setObjectName(QStringLiteral("lblVersion"));
  save_ = new QPushButton(QStringLiteral("&Save"), this);
  save_->setObjectName(QStringLiteral("cmdSave"));
  save_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cmdCancel"));
  // Neither button closes the dialog itself: it hides when the form reports kClosedValue.
  connect(save_, &QPushButton::clicked, this, [this] { form_.Save(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { form_.Cancel(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(version);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, row, 0, 1, 3);

  // Last, because EndReset and ValueChanged use the widgets made above. The direct EndReset gives
  // the controls their starting state, with Save and Cancel disabled until the form is loaded.
  form_.notifier().AddObserver(this);
  EndReset();
}

SetupDialog::~SetupDialog() { form_.notifier().RemoveObserver(this); }

QToolButton* SetupDialog::AddFolderRow(QGridLayout* grid, int row, int column,
                                       config::FolderBox box) {
  auto* text = new QLineEdit(this);
  text->setObjectName(QString::fromStdString(config::ControlName(box)));
  text->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
  // textEdited, unlike textChanged, stays silent on setText, so text written by EndReset or
  // ValueChanged is not sent back to the form.
  connect(text, &QLineEdit::textEdited, this,
          [this, box](const QString& typed) { form_.SetFolder(box, ToBytes(typed)); });
  auto* browse = new QToolButton(this);
  browse->setText(QStringLiteral("..."));
  browse->setObjectName(QString::fromStdString(config::BrowseButtonName(box)));
  browse->setAccessibleName(QStringLiteral("Browse"));
  connect(browse, &QToolButton::clicked, this, [this, box] { Browse(box); });
  // The "..." button always sits in column 2 and the text box fills what is left before it: from
  // column 0 it spans 2 columns, from column 1, beside a label or format list, it spans 1.
  grid->addWidget(text, row, column, 1, 2 - column);
  grid->addWidget(browse, row, 2);
  return browse;
}

// The pointer turns null only when the dialog is destroyed while the picker is open; a dialog that
// was merely hidden still takes the folder. No widget is written here: the box follows when the
// form reports the folder under its control name.
void SetupDialog::Browse(config::FolderBox box) {
  QPointer<SetupDialog> alive(this);
  const std::string chosen = RunFolderPicker(this, form_.BrowseStart(box));
  if (alive) form_.SetFolder(box, chosen);  // the page may have closed the dialog meanwhile
}

// Gives null when no child has the name, and callers use the result unchecked. Every box in
// AllFolderBoxes, and any the form may focus, therefore needs a row made by AddFolderRow.
QLineEdit* SetupDialog::Box(config::FolderBox box) const {
  return findChild<QLineEdit*>(QString::fromStdString(config::ControlName(box)));
}

// Leaves out QDialog::reject on purpose of the form's say: the dialog stays up until the form
// reports that it is closed.
void SetupDialog::reject() { form_.Cancel(); }

// Passes on every activation, not just the first; telling them apart is left to the form. The base
// class goes first and its result is returned unchanged.
bool SetupDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate) form_.Activate();
  return handled;
}

// Items go in before the index is set, since an index means nothing to an empty list; an index of
// -1 leaves the list with no choice shown.
void SetupDialog::EndReset() {
  for (int i = 0; i < config::kLocationCount; ++i) {
    QComboBox* format = formats_[static_cast<size_t>(i)];
    format->clear();
    for (const std::string& item : form_.format_items(i)) format->addItem(ShowText(item));
    format->setCurrentIndex(form_.format_selection(i));
  }
  for (config::FolderBox box : config::AllFolderBoxes())
    Box(box)->setText(ShowText(form_.folder(box)));
  pdf_->setCurrentIndex(form_.pdf_selection());
  monitor_->setChecked(form_.monitor());
  for (QWidget* w : mie_rows_) w->setVisible(form_.mie_rows_visible());
  for (QWidget* w : workfile_row_) w->setVisible(form_.workfile_row_visible());
  save_->setEnabled(form_.loaded());
  cancel_->setEnabled(form_.loaded());
}

// Names that match none of the cases are ignored.
void SetupDialog::ValueChanged(std::string_view name) {
  if (name == config::SetupForm::kFocusValue) {
    if (form_.focus()) Box(*form_.focus())->setFocus();
    return;
  }
  if (name == config::SetupForm::kClosedValue) {
    // hide() sends no close event, so reject does not run and the form is not asked to cancel
    // again.
    hide();
    return;
  }
  for (config::FolderBox box : config::AllFolderBoxes()) {
    if (name != config::ControlName(box)) continue;
    const QString text = ShowText(form_.folder(box));
    // setText moves the cursor to the end. Without the comparison, a report of the text just typed
    // would throw the cursor out of the middle of a word being corrected.
    if (Box(box)->text() != text) Box(box)->setText(text);
  }
}

}  // namespace brisken::desktop
