#include "desktop/qt_event_wait.h"

#include <QEventLoop>
#include <QMetaObject>

namespace brisken::desktop {
namespace {

class LoopWaiting : public transfer::EventWait::Waiting {
 public:
  // Not exec(): once the program is asked to quit, exec() returns at once, and the post still
  // has to come back before its caller may go on.
  void Wait() override {
    while (!done_) loop_.processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Called on the worker: the wake-up is queued to the GUI thread, so done_ is only ever touched
  // there, and a wake-up that comes before Wait is still seen by it.
  void Done() override {
    QMetaObject::invokeMethod(
        &loop_, [this] { done_ = true; }, Qt::QueuedConnection);
  }

 private:
  QEventLoop loop_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<transfer::EventWait::Waiting> QtEventWait::Begin() {
  return std::make_unique<LoopWaiting>();
}

}  // namespace brisken::desktop
