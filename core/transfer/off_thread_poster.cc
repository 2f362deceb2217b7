/*
 * Runs a component's blocking posts on a worker thread while the calling thread waits in EventWait
 * and goes on handling events. The factory wraps each component it creates in an OffThreadCtl, and
 * these wrappers share the factory's waiting_ flag, so one post at a time is let through for all
 * of them. A post asked for during the wait is marked refused, and the getters then answer for it
 * without touching the inner component until CleanUp or an accepted post.
 */
#include "core/transfer/off_thread_poster.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/transfer/forwarding_async_ctl.h"

namespace brisken::transfer {

class OffThreadCtl final : public ForwardingAsyncCtl {
 public:
  OffThreadCtl(pellam::IAsyncCtl* inner, OffThreadPosterFactory* owner)
      : ForwardingAsyncCtl(inner), owner_(owner) {}

  pellam::HResult PerformPost() override { return Perform(&pellam::IAsyncCtl::PerformPost); }
  pellam::HResult PerformFilePost() override {
    return Perform(&pellam::IAsyncCtl::PerformFilePost);
  }

  // A refused post answers as a post that reached nobody: the refusal as its error, no reply.
  pellam::HResult get_ErrorMessage(char* b, int32_t s, int32_t* l) override {
    if (!refused_) return ForwardingAsyncCtl::get_ErrorMessage(b, s, l);
    const int32_t length = static_cast<int32_t>(std::strlen(kPostInFlight));
    if (l != nullptr) *l = length;
    if (b != nullptr && s > 0) {
      // One place is kept for the closing zero: with s at 11, 10 characters are copied, while l
      // still reports the full length.
      const int32_t n = std::min(length, s - 1);
      std::memcpy(b, kPostInFlight, static_cast<size_t>(n));
      b[n] = '\0';
    }
    return pellam::kOk;
  }
  pellam::HResult get_PostResult(char* b, int32_t s, int32_t* l) override {
    if (!refused_) return ForwardingAsyncCtl::get_PostResult(b, s, l);
    if (l != nullptr) *l = 0;
    if (b != nullptr && s > 0) b[0] = '\0';
    return pellam::kOk;
  }
  pellam::HResult get_ResultLength(int32_t* v) override {
    if (!refused_) return ForwardingAsyncCtl::get_ResultLength(v);
    *v = 0;
    return pellam::kOk;
  }
  pellam::HResult get_ResultByte(int16_t o, int16_t* v) override {
    if (!refused_) return ForwardingAsyncCtl::get_ResultByte(o, v);
    *v = 0;
    return pellam::kOk;
  }
  pellam::HResult get_ResultData(int32_t o, int16_t* v) override {
    if (!refused_) return ForwardingAsyncCtl::get_ResultData(o, v);
    *v = 0;
    return pellam::kOk;
  }
  pellam::HResult CleanUp() override {
    // From here on the getters read the inner component again.
    refused_ = false;
    return ForwardingAsyncCtl::CleanUp();
  }

 private:
  // A refusal also returns kOk; the caller learns of it from get_ErrorMessage.
  pellam::HResult Perform(pellam::HResult (pellam::IAsyncCtl::*post)()) {
    refused_ = owner_->waiting_;
    if (refused_) return pellam::kOk;
    // Set before the wait begins, because events handled in Wait may ask for another post on this
    // same thread.
    owner_->waiting_ = true;
    std::unique_ptr<EventWait::Waiting> waiting = owner_->wait_->Begin();
    pellam::HResult result = pellam::kOk;
    owner_->posting_ = true;
    // The order matters: the result is stored and posting_ cleared before Done, so a woken caller
    // no longer sees a post in flight.
    auto run = [&] {
      result = (inner()->*post)();
      owner_->posting_ = false;
      waiting->Done();
    };
    std::thread worker;
    try {
      worker = std::thread(run);
    } catch (const std::system_error&) {
      // Done is then called before Wait, which ends at once.
      run();  // no thread to be had: the post blocks this thread, as it would without a front end
    }
    waiting->Wait();
    // The worker uses this function's locals by reference, so it must have finished before they go
    // away; the join also makes result readable here.
    if (worker.joinable()) worker.join();
    owner_->waiting_ = false;
    return result;
  }

  OffThreadPosterFactory* owner_;
  bool refused_ = false;
};

// The wrapper takes over the inner component's reference and starts with one of its own for the
// caller. When inner_ creates nothing, the null is passed on.
pellam::IAsyncCtl* OffThreadPosterFactory::Create(std::string* message) {
  pellam::IAsyncCtl* inner = inner_->Create(message);
  return inner != nullptr ? new OffThreadCtl(inner, this) : nullptr;
}

}  // namespace brisken::transfer
