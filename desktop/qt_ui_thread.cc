#include "desktop/qt_ui_thread.h"

#include <QMetaObject>

namespace brisken::desktop {

void QtUiThread::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace brisken::desktop
