// AsyncCtl as a COM class on Windows: IAsyncCtl (dual, its dispatch served from the module's own
// type library), ISupportErrorInfo, and a connection point container that holds no connection
// points. Texts come in as BSTRs and are kept as 8-bit copies: a character up to 255 becomes the
// byte of the same value, any other one "?". The object may be aggregated.
#pragma once

#include <windows.h>
// windows.h first: the headers below need its types.
#include <ocidl.h>

#include <atomic>

#include "httppost/module_counts.h"
#include "httppost/post_record.h"
#include "pellam_lib.h"

namespace pellam {

class ComAsyncCtl final : public IAsyncCtl,
                          public ISupportErrorInfo,
                          public IConnectionPointContainer {
 public:
  // outer: the controlling object when aggregated, else nullptr.
  explicit ComAsyncCtl(IUnknown* outer);
  ~ComAsyncCtl();
  ComAsyncCtl(const ComAsyncCtl&) = delete;
  ComAsyncCtl& operator=(const ComAsyncCtl&) = delete;

  // The object's own unknown: identity and lifetime, never delegated.
  IUnknown* inner() { return &inner_; }

  // IUnknown, delegated to the controlling object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override;

  // IAsyncCtl
  HRESULT STDMETHODCALLTYPE get_Version(short* value) override;
  HRESULT STDMETHODCALLTYPE get_PostResult(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ServerName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE put_PostPage(BSTR value) override;
  HRESULT STDMETHODCALLTYPE put_PostData(BSTR value) override;
  HRESULT STDMETHODCALLTYPE PerformPost() override;
  HRESULT STDMETHODCALLTYPE get_ErrorMessage(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE CleanUp() override;
  HRESULT STDMETHODCALLTYPE put_FileToSend(BSTR value) override;
  HRESULT STDMETHODCALLTYPE PerformFilePost() override;
  HRESULT STDMETHODCALLTYPE get_ResultLength(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_ResultByte(short offset, short* value) override;
  HRESULT STDMETHODCALLTYPE put_Secure(short value) override;
  HRESULT STDMETHODCALLTYPE get_ResultData(LONG offset, short* value) override;

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(ComAsyncCtl* self) : self_(self) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++self_->refs_; }
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    ComAsyncCtl* self_;
  };

  HRESULT TypeInfo(ITypeInfo** info);

  std::atomic<ULONG> refs_{0};
  Inner inner_{this};
  IUnknown* controlling_;  // the outer object, or inner_
  ITypeInfo* type_info_ = nullptr;
  PostRecord record_;
};

// The module's own handle, for its path and its type library resource.
HMODULE ModuleHandle();

}  // namespace pellam
