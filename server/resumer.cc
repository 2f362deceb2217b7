/*
 * One thread sleeps until the earliest deadline in a time-ordered map, resumes that connection and
 * drops its entry. Callers add entries under the same mutex and wake the thread.
 */
#include "server/resumer.h"

#include <microhttpd.h>

namespace dataup {

Resumer::Resumer() : thread_([this] { Run(); }) {}

Resumer::~Resumer() {
  // Stop comes first so that no connection is left suspended once the thread has ended.
  Stop();
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Resumer::ResumeAfter(MHD_Connection* c, int ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!stopping_) {
      waiting_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), c);
      cv_.notify_all();
      return;
    }
  }
  MHD_resume_connection(c);
}

void Resumer::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  stopping_ = true;
  for (auto& [when, c] : waiting_) MHD_resume_connection(c);
  waiting_.clear();
}

void Resumer::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!quit_) {
    if (waiting_.empty()) {
      cv_.wait(lock);
      continue;
    }
    auto first = waiting_.begin();
    if (first->first > std::chrono::steady_clock::now()) {
      // A new entry may be due sooner, so every wake-up looks at the first one again.
      cv_.wait_until(lock, first->first);
      continue;
    }
    MHD_resume_connection(first->second);
    waiting_.erase(first);
  }
}

}  // namespace dataup
