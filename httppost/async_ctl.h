// The AsyncCtl class: a caller fills in the server, page, body and file, performs the post, then
// reads the error text and the reply bytes. Each instance keeps its own request and reply, so two
// instances never see each other's reply.
//
// An object may be aggregated: created with a controlling outer object, its interfaces then hand
// QueryInterface, AddRef and Release to the outer object, and the outer object holds the inner
// (non-delegating) unknown that owns the lifetime.
#pragma once

#include <atomic>

#include "httppost/module_counts.h"
#include "httppost/pellam.h"
#include "httppost/post_record.h"

namespace pellam {

class AsyncCtl final : public IAsyncCtl,
                       public ISupportErrorInfo,
                       public IConnectionPointContainer {
 public:
  // outer: the controlling object when aggregated, else nullptr.
  explicit AsyncCtl(IUnknown* outer = nullptr);
  ~AsyncCtl();

  // The object's own unknown: identity and lifetime, never delegated.
  IUnknown* inner() { return &inner_; }

  HResult QueryInterface(const Guid& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  HResult get_Version(int16_t* value) override;
  HResult get_PostResult(char* buffer, int32_t size, int32_t* length) override;
  HResult put_ServerName(const char* value) override;
  HResult put_PostPage(const char* value) override;
  HResult put_PostData(const char* value) override;
  HResult PerformPost() override;
  HResult get_ErrorMessage(char* buffer, int32_t size, int32_t* length) override;
  HResult CleanUp() override;
  HResult put_FileToSend(const char* value) override;
  HResult PerformFilePost() override;
  HResult get_ResultLength(int32_t* value) override;
  HResult get_ResultByte(int16_t offset, int16_t* value) override;
  HResult put_Secure(int16_t value) override;
  HResult get_ResultData(int32_t offset, int16_t* value) override;

  HResult InterfaceSupportsErrorInfo(const Guid& iid) override;
  HResult EnumConnectionPoints(void** enumerator) override;
  HResult FindConnectionPoint(const Guid& iid, void** point) override;

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(AsyncCtl* self) : self_(self) {}
    HResult QueryInterface(const Guid& iid, void** object) override;
    uint32_t AddRef() override { return ++self_->refs_; }
    uint32_t Release() override;

   private:
    AsyncCtl* self_;
  };

  std::atomic<uint32_t> refs_{0};
  Inner inner_{this};
  IUnknown* controlling_;  // the outer object, or inner_
  PostRecord record_;
};

}  // namespace pellam
