/*
 * Runs what Qt has pending first, then the wrapped environment's own pump.
 */
#include "desktop/qt_env.h"

#include <QCoreApplication>

namespace brisken::desktop {

void QtEnv::ProcessPendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EnvWrapper::ProcessPendingEvents();
}

}  // namespace brisken::desktop
