#include "tests/core/transfer/poster_fixture.h"

#include <atomic>

namespace brisken::transfer {
namespace {

class RecordingCtl final : public pellam::IAsyncCtl {
 public:
  RecordingCtl(pellam::IAsyncCtl* real, std::vector<RecordedPost>* log) : real_(real), log_(log) {}

  pellam::HResult QueryInterface(const pellam::Guid& iid, void** object) override {
    if (iid == pellam::kIidIAsyncCtl || iid == pellam::kIidIUnknown) {
      *object = this;
      AddRef();
      return pellam::kOk;
    }
    return real_->QueryInterface(iid, object);
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) {
      real_->Release();
      delete this;
    }
    return left;
  }
  pellam::HResult get_Version(int16_t* v) override { return real_->get_Version(v); }
  pellam::HResult get_PostResult(char* b, int32_t s, int32_t* l) override {
    return real_->get_PostResult(b, s, l);
  }
  pellam::HResult put_ServerName(const char* v) override { return real_->put_ServerName(v); }
  pellam::HResult put_PostPage(const char* v) override {
    page_ = v;
    return real_->put_PostPage(v);
  }
  pellam::HResult put_PostData(const char* v) override {
    body_ = v;
    return real_->put_PostData(v);
  }
  pellam::HResult PerformPost() override {
    log_->push_back({page_, body_, false});
    return real_->PerformPost();
  }
  pellam::HResult get_ErrorMessage(char* b, int32_t s, int32_t* l) override {
    return real_->get_ErrorMessage(b, s, l);
  }
  pellam::HResult CleanUp() override { return real_->CleanUp(); }
  pellam::HResult put_FileToSend(const char* v) override { return real_->put_FileToSend(v); }
  pellam::HResult PerformFilePost() override {
    log_->push_back({page_, body_, true});
    return real_->PerformFilePost();
  }
  pellam::HResult get_ResultLength(int32_t* v) override { return real_->get_ResultLength(v); }
  pellam::HResult get_ResultByte(int16_t o, int16_t* v) override {
    return real_->get_ResultByte(o, v);
  }
  pellam::HResult put_Secure(int16_t v) override { return real_->put_Secure(v); }
  pellam::HResult get_ResultData(int32_t o, int16_t* v) override {
    return real_->get_ResultData(o, v);
  }

 private:
  std::atomic<uint32_t> refs_{1};
  pellam::IAsyncCtl* real_;
  std::vector<RecordedPost>* log_;
  std::string page_, body_;
};

}  // namespace

pellam::IAsyncCtl* RecordingFactory::Create(std::string* message) {
  pellam::IAsyncCtl* real = target_->Create(message);
  return real ? new RecordingCtl(real, &posts) : nullptr;
}

}  // namespace brisken::transfer
