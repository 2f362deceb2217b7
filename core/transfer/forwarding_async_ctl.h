// An AsyncCtl that hands every call to another one: the base of the wrappers that change how a
// few calls are made (on which thread, recorded or not) and leave the rest alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "httppost/pellam.h"

namespace brisken::transfer {

class ForwardingAsyncCtl : public pellam::IAsyncCtl {
 public:
  // Takes over the caller's reference to inner; it is released with the last reference to this.
  explicit ForwardingAsyncCtl(pellam::IAsyncCtl* inner) : inner_(inner) {}

  // Only the wrapper's own interfaces: handing out inner's would let a caller go around it.
  pellam::HResult QueryInterface(const pellam::Guid& iid, void** object) override {
    if (object == nullptr) return pellam::kPointer;
    if (iid == pellam::kIidIAsyncCtl || iid == pellam::kIidIUnknown) {
      *object = static_cast<pellam::IAsyncCtl*>(this);
      AddRef();
      return pellam::kOk;
    }
    *object = nullptr;
    return pellam::kNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) {
      inner_->Release();
      delete this;
    }
    return left;
  }

  pellam::HResult get_Version(int16_t* v) override { return inner_->get_Version(v); }
  pellam::HResult get_PostResult(char* b, int32_t s, int32_t* l) override {
    return inner_->get_PostResult(b, s, l);
  }
  pellam::HResult put_ServerName(const char* v) override { return inner_->put_ServerName(v); }
  pellam::HResult put_PostPage(const char* v) override { return inner_->put_PostPage(v); }
  pellam::HResult put_PostData(const char* v) override { return inner_->put_PostData(v); }
  pellam::HResult PerformPost() override { return inner_->PerformPost(); }
  pellam::HResult get_ErrorMessage(char* b, int32_t s, int32_t* l) override {
    return inner_->get_ErrorMessage(b, s, l);
  }
  pellam::HResult CleanUp() override { return inner_->CleanUp(); }
  pellam::HResult put_FileToSend(const char* v) override { return inner_->put_FileToSend(v); }
  pellam::HResult PerformFilePost() override { return inner_->PerformFilePost(); }
  pellam::HResult get_ResultLength(int32_t* v) override { return inner_->get_ResultLength(v); }
  pellam::HResult get_ResultByte(int16_t o, int16_t* v) override {
    return inner_->get_ResultByte(o, v);
  }
  pellam::HResult put_Secure(int16_t v) override { return inner_->put_Secure(v); }
  pellam::HResult get_ResultData(int32_t o, int16_t* v) override {
    return inner_->get_ResultData(o, v);
  }

 protected:
  virtual ~ForwardingAsyncCtl() = default;
  pellam::IAsyncCtl* inner() const { return inner_; }

 private:
  std::atomic<uint32_t> refs_{1};
  pellam::IAsyncCtl* inner_;
};

}  // namespace brisken::transfer
