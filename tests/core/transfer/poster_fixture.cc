/*
 * Wraps each control made by the target factory so that posts are logged and still really sent.
 * The page and body are remembered as they are set, then logged together when a post is performed.
 */
#include "tests/core/transfer/poster_fixture.h"

#include "core/transfer/forwarding_async_ctl.h"

namespace brisken::transfer {
namespace {

class RecordingCtl final : public ForwardingAsyncCtl {
 public:
  RecordingCtl(pellam::IAsyncCtl* real, std::vector<RecordedPost>* log)
      : ForwardingAsyncCtl(real), log_(log) {}

  pellam::HResult put_PostPage(const char* v) override {
    page_ = v;
    return ForwardingAsyncCtl::put_PostPage(v);
  }
  pellam::HResult put_PostData(const char* v) override {
    body_ = v;
    return ForwardingAsyncCtl::put_PostData(v);
  }
  pellam::HResult PerformPost() override {
    // Logged before forwarding, so a post that fails is recorded too.
    log_->push_back({page_, body_, false});
    return ForwardingAsyncCtl::PerformPost();
  }
  pellam::HResult PerformFilePost() override {
    log_->push_back({page_, body_, true});
    return ForwardingAsyncCtl::PerformFilePost();
  }

 private:
  std::vector<RecordedPost>* log_;
  std::string page_, body_;
};

}  // namespace

pellam::IAsyncCtl* RecordingFactory::Create(std::string* message) {
  pellam::IAsyncCtl* real = target_->Create(message);
  // The control writes into this factory's posts, so the factory must outlive it.
  return real ? new RecordingCtl(real, &posts) : nullptr;
}

}  // namespace brisken::transfer
