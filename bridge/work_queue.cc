#include "bridge/work_queue.h"

namespace brisken::bridge {

void WorkQueue::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

bool WorkQueue::TakeOne(std::unique_lock<std::mutex>& lock, bool wait) {
  if (wait) wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
  if (stopped_ || queue_.empty()) return false;
  std::function<void()> work = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  work();
  lock.lock();
  return true;
}

void WorkQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (TakeOne(lock, true)) {
  }
  queue_.clear();
}

void WorkQueue::RunPending() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (size_t n = queue_.size(); n > 0 && TakeOne(lock, false); --n) {
  }
}

void WorkQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

}  // namespace brisken::bridge
