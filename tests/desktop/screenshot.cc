/*
 * Checks that a window fits its screen and that its visible buttons lie inside it, then saves a
 * picture if a folder is set in the environment. Problems are reported as test failures.
 */
#include "tests/desktop/screenshot.h"

#include <QAbstractButton>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cmath>

namespace brisken::testing {
namespace {

// qFail records the failure and returns, so the remaining checks still run.
void Fail(const QString& text) { QTest::qFail(qPrintable(text), __FILE__, __LINE__); }

void CheckFitsScreen(QWidget* window, const QString& name) {
  const QRect available = window->screen()->availableGeometry();
  // The frame geometry includes the title bar and borders.
  const QSize size = window->frameGeometry().size();
  if (size.width() > available.width() || size.height() > available.height()) {
    Fail(QStringLiteral("%1 is %2×%3, larger than the screen's %4×%5")
             .arg(name)
             .arg(size.width())
             .arg(size.height())
             .arg(available.width())
             .arg(available.height()));
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    // Skips hidden buttons and those belonging to a separate child window, whose positions say
    // nothing about this one.
    if (!button->isVisibleTo(window) || button->window() != window) continue;
    const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
    if (!window->rect().contains(at)) {
      Fail(QStringLiteral("%1: button %2 lies outside the window")
               .arg(name, button->objectName().isEmpty() ? button->text() : button->objectName()));
    }
  }
}

}  // namespace

void CheckWindowAsShown(QWidget* window, const QString& name) {
  CheckFitsScreen(window, name);
  const QString dir = qEnvironmentVariable("BRISKEN_SCREENSHOT_DIR");
  // Without the variable only the fit is checked and nothing is written.
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  // Rounded to a whole number for the file name: a ratio of 1.5 gives "@2x".
  const int scale = static_cast<int>(std::lround(window->devicePixelRatioF()));
  const QString file = QStringLiteral("%1/%2@%3x.png").arg(dir, name).arg(scale);
  if (!window->grab().save(file)) Fail("cannot write " + file);
}

}  // namespace brisken::testing
