// The bridge's UI thread in the desktop program: work is queued into Qt's event loop.
#pragma once

#include <QObject>

#include "bridge/ui_thread.h"

namespace brisken::desktop {

class QtUiThread : public bridge::UiThread {
 public:
  // Work runs in the thread of context (the GUI thread); it must outlive every Post.
  explicit QtUiThread(QObject* context) : context_(context) {}
  void Post(std::function<void()> work) override;

 private:
  QObject* context_;
};

}  // namespace brisken::desktop
