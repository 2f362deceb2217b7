// A UI thread for front ends without an event loop of their own: whoever calls Run becomes the UI
// thread and runs posted work in order until Stop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "bridge/ui_thread.h"

namespace brisken::bridge {

class WorkQueue : public UiThread {
 public:
  void Post(std::function<void()> work) override;

  // Runs work until Stop is called; what is still queued then is dropped.
  void Run();
  // Runs what is queued now without waiting; for pumping pending events inside a long step.
  void RunPending();
  // Makes Run return. Callable from any thread.
  void Stop();

 private:
  bool TakeOne(std::unique_lock<std::mutex>& lock, bool wait);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

}  // namespace brisken::bridge
