/*
 * Runs a platform::MessageBox as a QMessageBox and translates the button clicked into a MsgAnswer.
 * One list of button and answer pairs from ButtonsOf drives the whole exchange: which buttons
 * appear, which is the default, what dismissal means and how the click is read. FileDialogFilter
 * stands apart and only rewrites a filter string.
 */
#include "desktop/message_boxes.h"

#include <QMessageBox>
#include <QStringList>
#include <vector>

#include "desktop/qt_text.h"

namespace brisken::desktop {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

struct ButtonChoice {
  QMessageBox::StandardButton button;
  MsgAnswer answer;
};

// The first pair becomes the default button, so the order counts. The list must not be empty,
// since callers use front() and back().
std::vector<ButtonChoice> ButtonsOf(MsgButtons buttons) {
  using B = QMessageBox;
  switch (buttons) {
    case MsgButtons::kOk:
      return {{B::Ok, MsgAnswer::kOk}};
    case MsgButtons::kOkCancel:
      return {{B::Ok, MsgAnswer::kOk}, {B::Cancel, MsgAnswer::kCancel}};
    case MsgButtons::kYesNo:
      return {{B::Yes, MsgAnswer::kYes}, {B::No, MsgAnswer::kNo}};
    case MsgButtons::kYesNoCancel:
      return {{B::Yes, MsgAnswer::kYes}, {B::No, MsgAnswer::kNo}, {B::Cancel, MsgAnswer::kCancel}};
    case MsgButtons::kRetryCancel:
      return {{B::Retry, MsgAnswer::kRetry}, {B::Cancel, MsgAnswer::kCancel}};
    case MsgButtons::kAbortRetryIgnore:
      return {{B::Abort, MsgAnswer::kAbort},
              {B::Retry, MsgAnswer::kRetry},
              {B::Ignore, MsgAnswer::kIgnore}};
  }
  // Reached only by a value outside the cases above; a lone OK keeps the list from being empty.
  return {{B::Ok, MsgAnswer::kOk}};
}

QMessageBox::Icon IconOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::kCritical:
      return QMessageBox::Critical;
    case MsgIcon::kQuestion:
      return QMessageBox::Question;
    case MsgIcon::kExclamation:
      return QMessageBox::Warning;
    case MsgIcon::kInformation:
      return QMessageBox::Information;
    case MsgIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The answer a box gives when it is dismissed without a button.
MsgAnswer DismissAnswer(const std::vector<ButtonChoice>& choices) {
  // The preference is the outer loop, so Yes/No/Cancel gives No although Cancel is offered too.
  // Abort/Retry/Ignore has none of the three and falls through to its last entry, Ignore.
  for (MsgAnswer preferred : {MsgAnswer::kNo, MsgAnswer::kCancel, MsgAnswer::kOk})
    for (const ButtonChoice& c : choices)
      if (c.answer == preferred) return preferred;
  return choices.back().answer;
}

}  // namespace

MsgAnswer ShowMessageBox(QWidget* parent, const platform::MessageBox& box) {
  QString text = ShowText(box.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox dialog(IconOf(box.icon), ShowText(box.title), text, QMessageBox::NoButton, parent);
  const std::vector<ButtonChoice> choices = ButtonsOf(box.buttons);
  for (const ButtonChoice& c : choices) dialog.addButton(c.button);
  dialog.setDefaultButton(choices.front().button);
  if (box.system_modal) {
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  }
  const MsgAnswer dismissed = DismissAnswer(choices);
  // Ties Escape and the close box to the answer worked out above instead of to a button Qt would
  // pick by its own rules.
  for (const ButtonChoice& c : choices)
    if (c.answer == dismissed) dialog.setEscapeButton(c.button);
  dialog.exec();
  // With no button clicked this is NoButton, which matches no pair, so the dismissal answer is
  // returned.
  const QMessageBox::StandardButton clicked = dialog.standardButton(dialog.clickedButton());
  for (const ButtonChoice& c : choices)
    if (c.button == clicked) return c.answer;
  return dismissed;
}

QString FileDialogFilter(const std::string& filter) {
  const QStringList parts = ShowText(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Takes caption and pattern in twos: "Pictures|*.jpg;*.png|All|*.*" becomes "Pictures (*.jpg
  // *.png);;All (*.*)". A last caption without a pattern is dropped, and an empty filter gives an
  // empty result.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Both values go in with one arg call, so a "%2" inside a caption is not taken for a
    // placeholder.
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace brisken::desktop
