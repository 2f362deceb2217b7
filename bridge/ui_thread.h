// The seam between the bridge's network thread and the thread that owns IO. Every call into IO
// and every event out of it happens in work handed over here. The desktop program answers with a
// queued call into its event loop; the command line and tests with a WorkQueue.
#pragma once

#include <functional>

namespace brisken::bridge {

class UiThread {
 public:
  virtual ~UiThread() = default;
  // Runs work on the UI thread after everything posted before it. Callable from any thread; work
  // posted after the UI thread has stopped is dropped.
  virtual void Post(std::function<void()> work) = 0;
};

}  // namespace brisken::bridge
