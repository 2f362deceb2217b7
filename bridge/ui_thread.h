// The seam between the bridge's network side and the thread that owns IO. Every call into IO and
// every event out of it happens on that thread. The desktop program answers with Qt's event loop,
// which runs an asio loop as well; the command line and tests with a WorkQueue.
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
  // The asio loop the UI thread runs, if any: the bridge's network side then runs on it too, and
  // a request and its reply cross no thread. Work for it from outside it goes through Post, which
  // wakes it.
  virtual boost::asio::io_context* loop() { return nullptr; }
};

}  // namespace brisken::bridge
