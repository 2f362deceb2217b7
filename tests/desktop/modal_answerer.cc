/*
 * Lets a test answer a dialog whose opening call blocks. A chain of single-shot timers keeps
 * running inside the dialog's own event loop, looks for the active modal widget and hands it to
 * the test's callback once; ClickButtonNamed is a helper for such callbacks.
 */
#include "tests/desktop/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace brisken::testing {

void AnswerNextModal(std::function<void(QWidget*)> answer, int timeout_ms) {
  auto deadline = std::make_shared<QDeadlineTimer>(timeout_ms);
  // The function holds a pointer to itself, which keeps it alive between timers after
  // AnswerNextModal has returned. Setting it to null releases it.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer = std::move(answer), deadline, poll]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      answer(modal);
      *poll = nullptr;  // breaks the cycle
      return;
    }
    if (deadline->hasExpired()) {
      QTest::qFail("no modal dialog appeared", __FILE__, __LINE__);
      *poll = nullptr;
      return;
    }
    // Looks again every 10 ms until a visible modal turns up or the deadline passes.
    QTimer::singleShot(10, [poll] {
      if (*poll) (*poll)();
    });
  };
  QTimer::singleShot(0, [poll] {
    if (*poll) (*poll)();
  });
}

void ClickButtonNamed(QWidget* modal, const QString& text) {
  // Takes the first match and fails the test if there is none.
  for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
    if (button->text().remove(QLatin1Char('&')) == text) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  QTest::qFail(qPrintable(QStringLiteral("no button \"%1\"").arg(text)), __FILE__, __LINE__);
}

}  // namespace brisken::testing
