// The COM object of the coclass IO: IDispatch answered from the member table, the events through a
// connection point, and the class information a client needs to find the event interface.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <ocidl.h>

#include "core/automation/io.h"
#include "windows/event_point.h"

namespace brisken::windows {

class IoObject final : public IDispatch,
                       public IConnectionPointContainer,
                       public IProvideClassInfo2 {
 public:
  // type_library describes the coclass and its interfaces; the object holds a reference to it.
  IoObject(ProcessState& state, ITypeLib* type_library);
  IoObject(const IoObject&) = delete;
  IoObject& operator=(const IoObject&) = delete;

  automation::IO& io() { return io_; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* bad_argument) override;
  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;
  // IProvideClassInfo2
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

 private:
  ~IoObject();
  void FireIOStatus(const std::string& status, const std::string& message);

  LONG references_ = 1;
  ITypeLib* type_library_;
  automation::IO io_;
  EventPoint events_;
};

}  // namespace brisken::windows
