// Resumes suspended connections when their wait is over, so that a planned stall costs a timer
// entry instead of a thread. Once Stop() was called every wait ends at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct MHD_Connection;

namespace dataup {

class Resumer {
 public:
  Resumer();
  ~Resumer();
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;

  // c: a connection the caller has just suspended.
  void ResumeAfter(MHD_Connection* c, int ms);
  // Resumes every waiting connection now, and every later one at once.
  void Stop();

 private:
  void Run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<std::chrono::steady_clock::time_point, MHD_Connection*> waiting_;
  bool stopping_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace dataup
