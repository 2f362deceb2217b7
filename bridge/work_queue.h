// A UI thread for front ends without an event loop of their own: whoever calls Run becomes the UI
// thread and runs posted work in order until Stop. It is an asio loop, so the bridge's network
// side runs on it as well and a page's request and its reply never wait for another thread.
#pragma once

#include <atomic>
#include <functional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "bridge/ui_thread.h"

namespace brisken::bridge {

class WorkQueue : public UiThread {
 public:
  WorkQueue();
  void Post(std::function<void()> work) override;
  boost::asio::io_context* loop() override { return &loop_; }

  // Runs work until Stop is called; what is still queued then is dropped.
  void Run();
  // Runs what is ready now without waiting; for pumping pending events inside a long step.
  void RunPending();
  // Runs at least one piece of work, waiting for it; false once stopped.
  bool RunOne();
  // Makes Run return. Callable from any thread.
  void Stop();

 private:
  // No concurrency hint of 1: with it, asio keeps a thread's posts in a private queue whose work
  // count a nested poll (RunPending inside a step) loses, and Run returns while work remains.
  boost::asio::io_context loop_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
  std::atomic<bool> stopped_{false};
};

}  // namespace brisken::bridge
