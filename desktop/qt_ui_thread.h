// The bridge's UI thread in the desktop program: Qt's event loop, which also runs an asio loop for
// the bridge's network side, so that a page's request is served and its reply written without
// crossing a thread. The asio loop runs whenever its sockets or timers are ready, in nested loops
// (modal windows) too, and posted work runs inside it.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "bridge/ui_thread.h"

namespace brisken::desktop {

class QtUiThread : public bridge::UiThread {
 public:
  // Made on the GUI thread; work runs in the thread of context, which must outlive every Post.
  explicit QtUiThread(QObject* context);
  ~QtUiThread() override;
  QtUiThread(const QtUiThread&) = delete;
  QtUiThread& operator=(const QtUiThread&) = delete;

  void Post(std::function<void()> work) override;
  boost::asio::io_context* loop() override { return &loop_; }

  // From now on neither the loop nor posted work runs; what is queued is dropped. GUI thread.
  void Stop();

 private:
  void RunReady();

  QObject* context_;
  boost::asio::io_context loop_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
  std::unique_ptr<QSocketNotifier> ready_;
  bool stopped_ = false;
};

}  // namespace brisken::desktop
