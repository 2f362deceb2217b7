// A window whose model lets events run in the middle of an action (the model's own pumps) must
// not be deleted under that action: the page may close the window by name, or the user its close
// box, while the model still works. The window makes every call into its model through Run and
// asks HoldDeletion first thing in its event(); a deletion asked for meanwhile is carried out
// once the outermost call has returned.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

namespace brisken::desktop {

class ModelCallGuard {
 public:
  explicit ModelCallGuard(QObject* window) : window_(window) {}

  template <typename Work>
  void Run(Work&& work) {
    ++depth_;
    work();
    if (--depth_ == 0 && held_) {
      held_ = false;
      // Not deleteLater again: Qt posts no second deferred deletion for an object that had one.
      QTimer::singleShot(0, window_, [this] {
        if (depth_ == 0) {
          delete window_;
        } else {
          held_ = true;
        }
      });
    }
  }

  // True (the event is taken) when event is a deletion that must wait for the running call.
  bool HoldDeletion(QEvent* event) {
    if (event->type() != QEvent::DeferredDelete || depth_ == 0) return false;
    held_ = true;
    return true;
  }

  bool running() const { return depth_ > 0; }

 private:
  QObject* window_;
  int depth_ = 0;
  bool held_ = false;
};

}  // namespace brisken::desktop
