/*
 * Asks the user about one origin in a message box and turns the way the box ended into an
 * OriginAnswer. While exec runs its event loop, a timer polls page_waiting and rejects the box
 * once it returns false.
 */
#include "desktop/origin_dialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "bridge/origin_question.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {
namespace {

// Four checks a second, so an abandoned question goes away within about a quarter of a second.
constexpr int kPageWatchMs = 250;

}  // namespace

bridge::OriginAnswer OriginDialog::AskOrigin(const std::string& origin,
                                             const std::function<bool()>& page_waiting) {
  QMessageBox box(QMessageBox::Question, ShowText(bridge::kOriginQuestionCaption),
                  ShowText(bridge::OriginQuestion(origin)));
  box.setObjectName(QStringLiteral("frmOrigin"));
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QPushButton* allow = box.addButton(ShowText(bridge::kAllowCaption), QMessageBox::AcceptRole);
  QPushButton* deny = box.addButton(ShowText(bridge::kDenyCaption), QMessageBox::RejectRole);
  QPushButton* always =
      box.addButton(ShowText(bridge::kAlwaysAllowCaption), QMessageBox::AcceptRole);
  allow->setObjectName(QStringLiteral("cmdAllow"));
  deny->setObjectName(QStringLiteral("cmdDeny"));
  always->setObjectName(QStringLiteral("cmdAlways"));
  // Deny is both default and escape button, so pressing Enter or Escape straight away refuses.
  box.setDefaultButton(deny);
  box.setEscapeButton(deny);
  // A page that has gone no longer needs an answer: its question is taken away.
  bool withdrawn = false;
  // Declared after box and withdrawn, so it is destroyed before what its handler refers to.
  QTimer watch;
  watch.setInterval(kPageWatchMs);
  QObject::connect(&watch, &QTimer::timeout, &box, [&] {
    if (page_waiting()) return;
    withdrawn = true;
    box.reject();
  });
  watch.start();
  box.exec();
  // Tested first, because a box rejected by the timer would otherwise end as kDeny below.
  if (withdrawn) return bridge::OriginAnswer::kWithdrawn;
  if (box.clickedButton() == allow) return bridge::OriginAnswer::kAllow;
  if (box.clickedButton() == always) return bridge::OriginAnswer::kAlwaysAllow;
  return bridge::OriginAnswer::kDeny;
}

}  // namespace brisken::desktop
