// The seam between the bridge's network thread and the thread that owns IO. Every call into IO
// and every event out of it happens in work handed over here. The desktop program answers with a
// queued call into its event loop; the command line and tests with a WorkQueue.
#pragma once

#include <functional>

namespace boost::asio {
class io_context;
}

namespace brisken::bridge {

class UiThread {
 public:
  virtual ~UiThread() = default;
  // Runs work on the UI thread after everything posted before it. Callable from any thread; work
  // posted after the UI thread has stopped is dropped.
  virtual void Post(std::function<void()> work) = 0;
  // The loop the UI thread runs, when it is an asio one: the bridge's network side then runs on it
  // too, and a request and its reply cross no thread.
  virtual boost::asio::io_context* loop() { return nullptr; }
};

}  // namespace brisken::bridge
