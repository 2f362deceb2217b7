/*
 * Runs posted work on whichever thread drives the loop; the work guard keeps Run waiting while
 * nothing is queued, until Stop.
 */
#include "bridge/work_queue.h"

#include <boost/asio/post.hpp>

namespace brisken::bridge {

WorkQueue::WorkQueue() : keep_running_(loop_.get_executor()) {}

void WorkQueue::Post(std::function<void()> work) {
  if (stopped_) return;
  boost::asio::post(loop_, [this, work = std::move(work)] {
    // Checked again because Stop may come between posting and running.
    if (!stopped_) work();
  });
}

void WorkQueue::Run() {
  if (!stopped_) loop_.run();
}

void WorkQueue::RunPending() {
  if (!stopped_) loop_.poll();
}

bool WorkQueue::RunOne() { return !stopped_ && loop_.run_one() > 0; }

void WorkQueue::Stop() {
  stopped_ = true;
  keep_running_.reset();
  loop_.stop();
}

}  // namespace brisken::bridge
