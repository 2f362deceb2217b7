#include "tests/desktop/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <cmath>

namespace brisken::testing {

void SaveScreenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("BRISKEN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  const int scale = static_cast<int>(std::lround(window->devicePixelRatioF()));
  const QString file = QStringLiteral("%1/%2@%3x.png").arg(dir, name).arg(scale);
  if (!window->grab().save(file))
    QTest::qFail(qPrintable("cannot write " + file), __FILE__, __LINE__);
}

}  // namespace brisken::testing
