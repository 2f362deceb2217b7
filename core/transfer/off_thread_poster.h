// Posting without freezing the window. A post blocks for as long as the server takes; a front end
// with an event loop runs it on a worker thread and keeps its own thread processing events
// (repaints, Cancel, timers) until the post has returned. Everything else about the component
// (setting its properties, reading its reply) stays on the caller's thread, so the order of steps
// and the points where Cancel is looked at are exactly those of a blocking post.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/transfer/async_ctl_factory.h"

namespace brisken::transfer {

// The front end's side: keeps the calling thread's events running while it waits.
class EventWait {
 public:
  // One wait: Wait processes events on the calling thread until Done has been called, from any
  // thread; a Done that came before Wait ends it at once.
  class Waiting {
   public:
    virtual ~Waiting() = default;
    virtual void Wait() = 0;
    virtual void Done() = 0;
  };

  virtual ~EventWait() = default;
  virtual std::unique_ptr<Waiting> Begin() = 0;
};

// Refusal of a post asked for from an event handled while another post is on its way.
inline constexpr char kPostInFlight[] = "Another request to the server is still in progress";

// Wraps the components of inner: PerformPost and PerformFilePost run on a worker thread while the
// caller's thread waits through wait. A post asked for while one is in flight (from an event that
// ran during the wait) is refused with kPostInFlight and reaches nobody: finishing it first would
// leave the outer post's caller waiting on a stack of nested waits, and running it would let an
// event handler interleave requests into a transaction that is in the middle of a step.
class OffThreadPosterFactory : public AsyncCtlFactory {
 public:
  OffThreadPosterFactory(AsyncCtlFactory* inner, EventWait* wait) : inner_(inner), wait_(wait) {}
  pellam::IAsyncCtl* Create(std::string* message) override;

  // True from the start of a post until the component has returned from it.
  bool post_in_flight() const { return posting_; }

 private:
  friend class OffThreadCtl;
  AsyncCtlFactory* inner_;
  EventWait* wait_;
  bool waiting_ = false;  // a caller waits for its post; only touched on the caller's thread
  std::atomic<bool> posting_{false};
};

}  // namespace brisken::transfer
